#include "TerminalText.h"

#include <cstdio>

namespace tooling {

namespace {

// The code point at the start of `s` and its length in bytes; length 0 when
// the bytes there are not well-formed UTF-8.
std::pair<char32_t, std::size_t> decodeOne(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
    const unsigned char c = b(0);
    if (c < 0x80)
        return {c, 1};
    if (c >= 0xC2 && c <= 0xDF && cont(1))
        return {char32_t(c & 0x1F) << 6 | (b(1) & 0x3F), 2};
    if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
        const char32_t cp = char32_t(c & 0x0F) << 12 | char32_t(b(1) & 0x3F) << 6 | (b(2) & 0x3F);
        if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF))
            return {cp, 3};
    }
    if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
        const char32_t cp = char32_t(c & 0x07) << 18 | char32_t(b(1) & 0x3F) << 12 | char32_t(b(2) & 0x3F) << 6 |
                            (b(3) & 0x3F);
        if (cp >= 0x10000 && cp <= 0x10FFFF)
            return {cp, 4};
    }
    return {0, 0};
}

bool needsEscape(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

std::string hex(const char *format, unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

} // namespace

std::string TerminalText::escape(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto [cp, length] = decodeOne(utf8.substr(i));
        if (length == 0) {
            out += hex("\\x%02x", static_cast<unsigned char>(utf8[i]));
            ++i;
            continue;
        }
        switch (cp) {
        case U'\\': out += "\\\\"; break;
        case U'\n': out += "\\n"; break;
        case U'\r': out += "\\r"; break;
        case U'\t': out += "\\t"; break;
        default:
            if (!needsEscape(cp))
                out.append(utf8.substr(i, length));
            else if (cp < 0x80)
                out += hex("\\x%02x", static_cast<unsigned>(cp));
            else
                out += hex("\\u%04x", static_cast<unsigned>(cp));
        }
        i += length;
    }
    return out;
}

} // namespace tooling
