#include "tools/TerminalText.h"

#include <gtest/gtest.h>

using tooling::TerminalText;

TEST(TerminalText, escapesWhatWouldActOnTheTerminalAndNothingElse) {
    const std::pair<std::string, std::string> cases[] = {
        {"人民日报 The Times", "人民日报 The Times"},
        {"", ""},
        {"clear\x1b[2Jscreen", "clear\\x1b[2Jscreen"},
        {"two\nlines\r\n", "two\\nlines\\r\\n"},
        {"tab\there", "tab\\there"},
        {"back\\slash", "back\\\\slash"},
        {"bell\a del\x7f", "bell\\x07 del\\x7f"},
        {"C1 \xC2\x9B" "31m", "C1 \\u009b31m"},
        {"next line \xC2\x85 line sep \xE2\x80\xA8 para \xE2\x80\xA9", "next line \\u0085 line sep \\u2028 para \\u2029"},
        {"rtl \xE2\x80\xAE" "abc \xE2\x81\xA6" "x \xD8\x9C", "rtl \\u202eabc \\u2066x \\u061c"},
        {"الأهرام", "الأهرام"},
        {"not utf-8 \xFF\xE4\xB8", "not utf-8 \\xff\\xe4\\xb8"},
        {"emoji 😀 and nbsp \xC2\xA0", "emoji 😀 and nbsp \xC2\xA0"},
        {std::string("nul\0end", 7), "nul\\x00end"},
    };
    for (const auto &[text, shown] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TerminalText::escape(text), shown);
    }
}
