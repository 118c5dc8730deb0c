#include "TextCodec.h"

#include <QStringDecoder>

namespace jet::writer {

namespace {
constexpr std::uint8_t kCompressedMarker0 = 0xFF;
constexpr std::uint8_t kCompressedMarker1 = 0xFE;
constexpr std::uint8_t kModeSwitch = 0x00;
constexpr char16_t kByteOrderMark = 0xFEFF;
} // namespace

bool TextCodec::toUtf16(std::string_view utf8, std::u16string &out) {
    out.resize(static_cast<std::size_t>(utf8.size()) + 1);
    // A leading U+FEFF is data here, not a marker to drop.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    auto *begin = reinterpret_cast<QChar *>(out.data());
    QChar *end = decoder.appendToBuffer(begin, QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    out.resize(static_cast<std::size_t>(end - begin));
    return !decoder.hasError();
}

void TextCodec::appendEmptyCompressed(std::vector<std::uint8_t> &out) {
    out.push_back(kCompressedMarker0);
    out.push_back(kCompressedMarker1);
    out.push_back(kModeSwitch);
}

void TextCodec::appendUtf16(std::u16string_view text, std::vector<std::uint8_t> &out) {
    for (const char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
}

bool TextCodec::encode(std::u16string_view text, bool mayCompress, std::vector<std::uint8_t> &out) {
    bool compressible = true;
    bool lowZero = false; // a unit like U+0100 reads as a mode switch inside compressed text
    for (const char16_t c : text) {
        if (c == 0)
            return false;
        if (c > 0xFF)
            compressible = false;
        if ((c & 0xFF) == 0)
            lowZero = true;
    }
    // Compression pays from three characters on (two marker bytes).
    if (mayCompress && compressible && text.size() > 2) {
        out.push_back(kCompressedMarker0);
        out.push_back(kCompressedMarker1);
        for (const char16_t c : text)
            out.push_back(static_cast<std::uint8_t>(c));
        return true;
    }
    if (!text.empty() && text.front() == kByteOrderMark) {
        // Plain UTF-16 starting FF FE would read as compressed text: store it as compressed
        // text that switches to two-byte mode at once, when no unit would read as a switch.
        if (lowZero)
            return false;
        out.push_back(kCompressedMarker0);
        out.push_back(kCompressedMarker1);
        out.push_back(kModeSwitch);
    }
    appendUtf16(text, out);
    return true;
}

} // namespace jet::writer
