#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jet::writer {

// Text as Jet 4 stores it: UTF-16LE, or "compressed unicode" (0xFF 0xFE, then one
// byte per character) when every character fits a byte.
class TextCodec {
public:
    // Decodes UTF-8 into `out` (reused). False when the bytes are not valid UTF-8.
    static bool toUtf16(std::string_view utf8, std::u16string &out);

    // Appends the stored bytes of `text`. `mayCompress` says whether the column allows
    // the compressed form. False when the text cannot be stored (a NUL character).
    static bool encode(std::u16string_view text, bool mayCompress, std::vector<std::uint8_t> &out);

    // An empty text in compressed form: the marker and a switch to two-byte mode.
    static void appendEmptyCompressed(std::vector<std::uint8_t> &out);

    // UTF-16LE without compression, as names in a table definition are stored.
    static void appendUtf16(std::u16string_view text, std::vector<std::uint8_t> &out);

    // Memo values longer than this are never compressed (Access does the same).
    static constexpr std::size_t kMaxCompressedMemoChars = 1024;
};

} // namespace jet::writer
