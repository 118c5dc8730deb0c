#include "platform/jet/reader/FieldDecoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using jet::ColumnType;
using jet::Value;
using jet::reader::FieldDecoder;

namespace {

using Bytes = std::vector<std::uint8_t>;

template <typename T> Bytes le(T v) {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

std::string text(const Bytes &b) {
    std::string out;
    FieldDecoder::appendJet4Text(b, out);
    return out;
}

} // namespace

TEST(ReaderFieldDecoder, FixedTypesComeFromTheirBytes) {
    const double date = 45123.51234567891; // a date and time with a fraction no text form keeps
    struct Case {
        ColumnType type;
        Bytes bytes;
        Value expected;
    } cases[] = {
        {ColumnType::Byte, {0xFE}, Value::byte(254)},
        {ColumnType::Integer, {0x00, 0x80}, Value::integer(-32768)},
        {ColumnType::Long, {0xFF, 0xFF, 0xFF, 0x7F}, Value::longInt(2147483647)},
        {ColumnType::Long, {0xFE, 0xFF, 0xFF, 0xFF}, Value::longInt(-2)},
        {ColumnType::Single, le(0.1f), Value::single(0.1f)},
        {ColumnType::Double, le(0.1), Value::dbl(0.1)},
        {ColumnType::Double, le(std::numeric_limits<double>::denorm_min()),
         Value::dbl(std::numeric_limits<double>::denorm_min())},
        {ColumnType::DateTime, le(date), Value::dateTime({date})},
        {ColumnType::DateTime, le(-1.25), Value::dateTime({-1.25})},
        {ColumnType::Currency, le<std::int64_t>(-123456789012345), Value::currency({-123456789012345})},
        {ColumnType::Guid, {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF},
         Value::text("{00112233-4455-6677-8899-AABBCCDDEEFF}")},
        {ColumnType::Binary, {0x00, 0xFF, 0x00}, Value::bytes({std::string("\0\xff\0", 3)})},
        {ColumnType::Binary, {}, Value::bytes({})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(jet::columnTypeName(c.type));
        const auto v = FieldDecoder::decodeFixed(c.type, c.bytes, 0);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, c.expected);
    }
}

TEST(ReaderFieldDecoder, ShortFieldsAreRefused) {
    for (auto type : {ColumnType::Integer, ColumnType::Long, ColumnType::Double, ColumnType::DateTime,
                      ColumnType::Currency, ColumnType::Guid, ColumnType::Decimal}) {
        SCOPED_TRACE(jet::columnTypeName(type));
        EXPECT_FALSE(FieldDecoder::decodeFixed(type, Bytes{1}, 0).has_value());
    }
}

TEST(ReaderFieldDecoder, Decimals) {
    // Sign byte, then four little-endian 32-bit words, the most significant first.
    const auto dec = [](std::uint8_t sign, std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3) {
        Bytes b{sign};
        for (auto w : {w0, w1, w2, w3})
            for (int i = 0; i < 4; ++i)
                b.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
        return b;
    };
    struct Case {
        Bytes bytes;
        int scale;
        const char *text;
    } cases[] = {
        {dec(0x80, 0, 0, 0, 123400), 4, "-12.3400"},
        {dec(0, 0, 0, 0, 5), 2, "0.05"},
        {dec(0, 0, 0, 0, 0), 2, "0.00"},
        {dec(0x80, 0, 0, 0, 0), 0, "0"},
        {dec(0, 0, 0, 1, 0), 0, "4294967296"},
        {dec(0, 0x4B3B4CA8, 0x5A86C47A, 0x098A223F, 0xFFFFFFFF), 0, "99999999999999999999999999999999999999"},
        {dec(0, 0, 0, 0, 7), 0, "7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FieldDecoder::decimalText(c.bytes, c.scale), c.text);
        EXPECT_EQ(FieldDecoder::decodeFixed(ColumnType::Decimal, c.bytes, c.scale), Value::decimal({c.text}));
    }
}

TEST(ReaderFieldDecoder, Jet4Text) {
    struct Case {
        const char *name;
        Bytes bytes;
        std::string utf8;
    } cases[] = {
        {"empty", {}, ""},
        {"ucs-2", {'A', 0, 0xE9, 0, 0xAC, 0x20}, "A\xC3\xA9\xE2\x82\xAC"},
        {"compressed", {0xFF, 0xFE, 'a', 'b', 'c'}, "abc"},
        {"compressed then wide then compressed", {0xFF, 0xFE, 'x', 0, 0xAC, 0x20, 0, 'y'}, "x\xE2\x82\xACy"},
        {"compressed marker alone", {0xFF, 0xFE}, ""},
        {"surrogate pair", {0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
        {"lone high surrogate", {0x3D, 0xD8, 'a', 0}, "\xEF\xBF\xBD" "a"},
        {"lone low surrogate", {0x00, 0xDE}, "\xEF\xBF\xBD"},
        {"odd trailing byte", {'a', 0, 'b'}, "a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(c.bytes), c.utf8);
    }
}
