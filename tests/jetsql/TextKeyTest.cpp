// Text keys must be exactly the Unicode case folding (as Qt does it) of the text:
// the quick ways for ASCII and caseless scripts may not change a single key.
#include "platform/jet/sql/TextKey.h"

#include <QString>

#include <gtest/gtest.h>

#include <random>

using jet::sql::TextKey;

namespace {

std::string reference(const std::string &utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toCaseFolded().toStdString();
}

std::string utf8Of(char32_t c) { return QString::fromUcs4(&c, 1).toStdString(); }

TEST(TextKey, FoldsAsTheUnicodeTablesDo) {
    const std::string cases[] = {
        "", "rmrb", "RMRB", "People's Daily", "人民日报", "人民日报 RMRB", "ＲＭＲＢ", "ｒｍｒｂ",
        "ΣΊΣΥΦΟΣ", "Straße", "İstanbul", "ﬀ", "日报ﬀ", "中文Ａ", "《人民日报》", "가나다", "カタカナ",
        "\xE4\xBA", "\xE4\xBA\xBA\xE4", "\xE4\x41\x42", "\xED\xA0\x80", "\xE0\x80\x80", "\xFF\xFE", "a\xC3\x28",
        std::string("a\0b", 3),
    };
    for (const std::string &text : cases)
        EXPECT_EQ(TextKey::fold(text), reference(text)) << text;
    EXPECT_EQ(TextKey::fold("ＲＭＲＢ"), TextKey::fold("ｒｍｒｂ"));
}

// Every character of the Basic Multilingual Plane, between ASCII letters.
TEST(TextKey, EveryCharacterOfTheBasicPlane) {
    for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const std::string text = "A" + utf8Of(c) + "b";
        ASSERT_EQ(TextKey::fold(text), reference(text)) << std::hex << static_cast<unsigned>(c);
    }
}

TEST(TextKey, RandomMixturesOfScripts) {
    const char32_t alphabet[] = {U'A', U'z', U' ', U'-', U'人', U'民', U'报', U'Ａ', U'ｚ', U'Σ', U'ß', U'İ',
                                 U'가', U'ア', U'　', U'ﬀ', U'é', U'\u00B7', U'\U0001F600', U'\u9FFF', U'\uA000'};
    std::mt19937 random(20261213);
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        const int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i)
            text += utf8Of(alphabet[random() % std::size(alphabet)]);
        if (random() % 8 == 0 && !text.empty())
            text[random() % text.size()] = static_cast<char>(0x80 + random() % 0x80); // a broken sequence
        ASSERT_EQ(TextKey::fold(text), reference(text)) << text;
    }
}

} // namespace
