#include "FieldDecoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <map>
#include <mutex>

namespace jet::reader {

namespace {

using namespace format;

// Code page 1252's characters 0x80 to 0x9F (the rest of its upper half is Latin-1's);
// 0xFFFD where it has none.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

void appendUtf8(char32_t c, std::string &out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | c >> 18));
        out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Pairs surrogates as they come; a lone one becomes U+FFFD rather than invalid UTF-8.
class Utf16Sink {
public:
    explicit Utf16Sink(std::string &out) : out_(out) {}
    ~Utf16Sink() { flush(); }
    // Characters below 0x80, appended as they are: the common case, kept short.
    void putAscii(const std::uint8_t *run, std::size_t n) {
        flush();
        out_.append(reinterpret_cast<const char *>(run), n);
    }
    void put(char16_t u) {
        if (high_) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                appendUtf8(0x10000 + ((static_cast<char32_t>(high_) - 0xD800) << 10) + (u - 0xDC00), out_);
                high_ = 0;
                return;
            }
            flush();
        }
        if (u >= 0xD800 && u <= 0xDBFF)
            high_ = u;
        else if (u >= 0xDC00 && u <= 0xDFFF)
            appendUtf8(0xFFFD, out_);
        else
            appendUtf8(u, out_);
    }

private:
    void flush() {
        if (high_)
            appendUtf8(0xFFFD, out_);
        high_ = 0;
    }
    std::string &out_;
    char16_t high_ = 0;
};

} // namespace

std::optional<Value> FieldDecoder::decodeFixed(ColumnType type, std::span<const std::uint8_t> b, int scale) {
    switch (type) {
    case ColumnType::Byte:
        if (b.size() < 1) return std::nullopt;
        return Value::byte(b[0]);
    case ColumnType::Integer:
        if (b.size() < 2) return std::nullopt;
        return Value::integer(static_cast<std::int16_t>(decodeFixed16(b.data())));
    case ColumnType::Long:
        if (b.size() < 4) return std::nullopt;
        return Value::longInt(static_cast<std::int32_t>(decodeFixed32(b.data())));
    case ColumnType::Single:
        if (b.size() < 4) return std::nullopt;
        return Value::single(decodeFloat(b.data()));
    case ColumnType::Double:
        if (b.size() < 8) return std::nullopt;
        return Value::dbl(decodeDouble(b.data()));
    case ColumnType::DateTime:
        if (b.size() < 8) return std::nullopt;
        return Value::dateTime(DateTime{decodeDouble(b.data())});
    case ColumnType::BigInt:
        if (b.size() < 8) return std::nullopt;
        return Value::bigInt(static_cast<std::int64_t>(decodeFixed64(b.data())));
    case ColumnType::Complex:
        if (b.size() < 4) return std::nullopt;
        return Value::longInt(static_cast<std::int32_t>(decodeFixed32(b.data())));
    case ColumnType::Currency:
        if (b.size() < 8) return std::nullopt;
        return Value::currency(Currency{static_cast<std::int64_t>(decodeFixed64(b.data()))});
    case ColumnType::Decimal:
        if (b.size() < 17) return std::nullopt;
        return Value::decimal(Decimal{decimalText(b, scale)});
    case ColumnType::Guid:
        if (b.size() < 16) return std::nullopt;
        return Value::text(guidText(b));
    case ColumnType::Binary:
        return Value::bytes(Bytes{std::string(reinterpret_cast<const char *>(b.data()), b.size())});
    default:
        return std::nullopt;
    }
}

namespace {

// UTF-16 code units to UTF-8 appended to `out`, in two passes: the exact length
// first, then the bytes written in place (one allocation, no slack). Surrogates pair
// as they come; a lone one becomes U+FFFD rather than invalid UTF-8.
void appendUtf16(const char16_t *u, std::size_t n, std::string &out) {
    const auto isHigh = [](char16_t c) { return c >= 0xD800 && c <= 0xDBFF; };
    const auto isLow = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
    std::size_t length = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = u[i];
        if (c < 0x80)
            length += 1;
        else if (c < 0x800)
            length += 2;
        else if (isHigh(c) && i + 1 < n && isLow(u[i + 1])) {
            length += 4;
            ++i;
        } else
            length += 3; // the character, or U+FFFD for a lone surrogate
    }
    const std::size_t start = out.size();
    out.resize(start + length);
    auto *p = reinterpret_cast<unsigned char *>(out.data() + start);
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = u[i];
        if (c < 0x80) {
            *p++ = static_cast<unsigned char>(c);
            continue;
        }
        if (c < 0x800) {
            *p++ = static_cast<unsigned char>(0xC0 | c >> 6);
            *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
            continue;
        }
        if (isHigh(u[i]) && i + 1 < n && isLow(u[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
            *p++ = static_cast<unsigned char>(0xF0 | c >> 18);
            *p++ = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
            *p++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
            *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
            continue;
        }
        if (isHigh(u[i]) || isLow(u[i]))
            c = 0xFFFD;
        *p++ = static_cast<unsigned char>(0xE0 | c >> 12);
        *p++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
        *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
}

} // namespace

void FieldDecoder::appendJet4Text(std::span<const std::uint8_t> b, std::string &out) {
    thread_local std::u16string units; // reused: no allocation a value
    units.clear();
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        // Compressed: one byte a character until a NUL switches to two, and back.
        // Most text is ASCII throughout: copied as it is.
        const auto text = b.subspan(2);
        if (std::all_of(text.begin(), text.end(), [](std::uint8_t c) { return c != 0 && c < 0x80; })) {
            out.append(reinterpret_cast<const char *>(text.data()), text.size());
            return;
        }
        bool compressed = true;
        for (std::size_t i = 2; i < b.size();) {
            if (b[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                units.push_back(b[i++]);
            } else if (i + 1 < b.size()) {
                units.push_back(static_cast<char16_t>(decodeFixed16(b.data() + i)));
                i += 2;
            } else {
                break;
            }
        }
    } else {
        units.resize(b.size() / 2);
        for (std::size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(decodeFixed16(b.data() + 2 * i));
    }
    appendUtf16(units.data(), units.size(), out);
}

void FieldDecoder::appendCodePageText(std::span<const std::uint8_t> b, std::uint16_t codePage, std::string &out) {
    out.reserve(out.size() + b.size());
    const bool ascii = std::all_of(b.begin(), b.end(), [](std::uint8_t c) { return c < 0x80; });
    if (ascii) {
        out.append(reinterpret_cast<const char *>(b.data()), b.size());
        return;
    }
    if (codePage == 1252 || codePage == 0) {
        Utf16Sink sink(out);
        for (const std::uint8_t c : b)
            sink.put(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : static_cast<char16_t>(c));
        return;
    }
    // Other code pages through the C library's iconv, one converter a code page,
    // closed when the program ends.
    struct Converters {
        std::mutex lock;
        std::map<std::uint16_t, iconv_t> byCodePage;
        ~Converters() {
            for (const auto &[codePage, converter] : byCodePage)
                if (converter != reinterpret_cast<iconv_t>(-1))
                    ::iconv_close(converter);
        }
    };
    static Converters converters;
    const std::lock_guard<std::mutex> guard(converters.lock);
    auto it = converters.byCodePage.find(codePage);
    if (it == converters.byCodePage.end())
        it = converters.byCodePage
                 .emplace(codePage, ::iconv_open("UTF-8", ("CP" + std::to_string(codePage)).c_str()))
                 .first;
    if (it->second == reinterpret_cast<iconv_t>(-1)) {
        Utf16Sink sink(out);
        for (const std::uint8_t c : b) // a code page the system does not know: its ASCII, and U+FFFD
            sink.put(c < 0x80 ? static_cast<char16_t>(c) : u'\uFFFD');
        return;
    }
    ::iconv(it->second, nullptr, nullptr, nullptr, nullptr);
    char *in = const_cast<char *>(reinterpret_cast<const char *>(b.data()));
    std::size_t inLeft = b.size();
    std::string converted(4 * b.size() + 4, '\0');
    char *to = converted.data();
    std::size_t toLeft = converted.size();
    while (inLeft > 0) {
        if (::iconv(it->second, &in, &inLeft, &to, &toLeft) != static_cast<std::size_t>(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break;
        // A byte the code page cannot read (or a character cut off at the end): U+FFFD, then on.
        static constexpr char kReplacement[] = "\xEF\xBF\xBD";
        if (toLeft < 3)
            break;
        std::memcpy(to, kReplacement, 3);
        to += 3;
        toLeft -= 3;
        ++in;
        --inLeft;
    }
    converted.resize(converted.size() - toLeft);
    out += converted;
}

std::string FieldDecoder::decimalText(std::span<const std::uint8_t> b, int scale) {
    unsigned __int128 magnitude = 0;
    for (int word = 0; word < 4; ++word)
        magnitude = magnitude << 32 | decodeFixed32(b.data() + 1 + 4 * word);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    scale = std::clamp(scale, 0, 38);
    if (static_cast<int>(digits.size()) <= scale)
        digits.insert(0, static_cast<std::size_t>(scale) + 1 - digits.size(), '0');
    if (scale > 0)
        digits.insert(digits.size() - static_cast<std::size_t>(scale), 1, '.');
    const bool zero = digits.find_first_not_of("0.") == std::string::npos;
    if ((b[0] & 0x80) && !zero)
        digits.insert(digits.begin(), '-');
    return digits;
}

std::string FieldDecoder::guidText(std::span<const std::uint8_t> b) {
    static const char hex[] = "0123456789ABCDEF";
    // Byte order of the text: the first three groups reversed, the rest as stored.
    static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string s = "{";
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            s.push_back('-');
        s.push_back(hex[b[order[i]] >> 4]);
        s.push_back(hex[b[order[i]] & 0xF]);
    }
    s.push_back('}');
    return s;
}

} // namespace jet::reader
