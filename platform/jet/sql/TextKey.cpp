#include "TextKey.h"

#include <QString>

namespace jet::sql {

namespace {

// Blocks without any case mapping: CJK symbols and punctuation, kana, CJK ideographs
// (and their extension A and compatibility forms), Hangul syllables. Catalogue names
// are mostly these, and folding them through the Unicode tables costs a round trip
// through UTF-16 for every row compared.
bool caseless(char32_t c) {
    return (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF);
}

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

} // namespace

void TextKey::foldInto(std::string_view utf8, std::string &out) {
    out.resize(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            continue;
        }
        // A well-formed three-byte sequence of a caseless character folds to itself.
        if ((c & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
            const auto c1 = static_cast<unsigned char>(utf8[i + 1]), c2 = static_cast<unsigned char>(utf8[i + 2]);
            const char32_t cp = char32_t(c & 0x0F) << 12 | char32_t(c1 & 0x3F) << 6 | char32_t(c2 & 0x3F);
            if (continuation(c1) && continuation(c2) && caseless(cp)) {
                out[i] = utf8[i];
                out[i + 1] = utf8[i + 1];
                out[i + 2] = utf8[i + 2];
                i += 2;
                continue;
            }
        }
        // Anything else needs the Unicode tables, for the whole text.
        out = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toCaseFolded().toStdString();
        return;
    }
}

std::string TextKey::fold(std::string_view utf8) {
    std::string out;
    foldInto(utf8, out);
    return out;
}

} // namespace jet::sql
