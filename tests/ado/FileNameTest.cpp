#include "platform/ado/FileName.h"
#include "platform/ado/TADOConnection.h"

#include <gtest/gtest.h>

#include <filesystem>

using ado::FileName;

TEST(FileName, everyByteStringComesBackUnchanged) {
    const std::string names[] = {
        "",
        "plain/ascii.mdb",
        "人民日报/数据.mdb",
        "caf\xE9/latin-1",            // a lone byte that is no UTF-8
        "\xFF\xFE\x80\xBF",             // bytes that never start a sequence
        "cut \xE4\xB8",                 // a sequence cut short
        "\xC0\x80 overlong NUL",        // overlong forms are not UTF-8
        "\xED\xA0\x80 \xED\xB2\x80",    // UTF-8 of surrogates, one of them in the escape range
        "\xF4\x90\x80\x80",             // above U+10FFFF
        "emoji 😀 \xF0\x9F",             // whole and cut four-byte sequences
        "back\\slash",
        "\xEF\xBB\xBF" "starts with U+FEFF, holds \xEF\xBB\xBF one",
    };
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FileName::encode(FileName::decode(name)), name);
    }
}

TEST(FileName, textStaysReadableText) {
    EXPECT_EQ(FileName::decode("人民日报 😀"), QStringLiteral("人民日报 😀"));
    EXPECT_EQ(FileName::encode(QStringLiteral("人民日报 😀")), "人民日报 😀");
    // A byte that is not UTF-8 is one lone surrogate, never U+FFFD.
    EXPECT_EQ(FileName::decode("a\xE9" "b"), QString::fromUtf16(u"a\xDCE9" "b"));
}

TEST(TADOConnection, dataSourceIsWindowsFormUnlessItIsALinuxPath) {
    const std::string folder = std::filesystem::current_path().native();
    EXPECT_EQ(ado::TADOConnection::filePath(QStringLiteral("database\\data.mdb")), folder + "/database/data.mdb");
    EXPECT_EQ(ado::TADOConnection::filePath(QStringLiteral("/abs/a\\b.mdb")), "/abs/a\\b.mdb");
    EXPECT_EQ(ado::TADOConnection::filePath(FileName::decode("/caf\xE9/x.mdb")), "/caf\xE9/x.mdb");
    EXPECT_EQ(ado::TADOConnection::filePath(QString()), "");
}
