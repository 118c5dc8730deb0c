#include "catalogue/CatalogueSettings.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>

#include <filesystem>
#include <fstream>

using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Sets an environment variable for one test, restoring it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() { had_ ? qputenv(name_, old_) : qunsetenv(name_); }

private:
    const char *name_;
    bool had_;
    QByteArray old_;
};

QString q(const std::string &s) { return QString::fromStdString(s); }

} // namespace

TEST(CatalogueSettings, searchesUserThenSystemFolders) {
    ScopedEnv home("XDG_CONFIG_HOME", "/u/cfg");
    ScopedEnv dirs("XDG_CONFIG_DIRS", "/s1::/s2");
    EXPECT_EQ(CatalogueSettings::searchPath(),
              (QStringList{"/u/cfg/orvalin/orvalin.conf", "/s1/orvalin/orvalin.conf", "/s2/orvalin/orvalin.conf"}));
}

TEST(CatalogueSettings, emptyXdgVariablesMeanTheDefaults) {
    ScopedEnv home("XDG_CONFIG_HOME", "");
    ScopedEnv dirs("XDG_CONFIG_DIRS", "");
    EXPECT_EQ(CatalogueSettings::searchPath(),
              (QStringList{QDir::homePath() + "/.config/orvalin/orvalin.conf", "/etc/xdg/orvalin/orvalin.conf"}));
}

TEST(CatalogueSettings, firstExistingFileDecides) {
    TempDir dir;
    const std::string withKey = dir.file("with.conf");
    const std::string other = dir.file("other.conf");
    const std::string withoutKey = dir.file("without.conf");
    const std::string missing = dir.file("missing.conf");
    const std::string empty = dir.file("empty.conf");
    writeFile(empty, "");
    writeFile(withKey, "[catalogue]\npassword=s3cret\n");
    writeFile(other, "[catalogue]\npassword=other\n");
    writeFile(withoutKey, "[reader]\npassword=not-this-one\n");

    EXPECT_EQ(CatalogueSettings::databasePassword({q(missing), q(withKey), q(other)}), QString("s3cret"));
    EXPECT_EQ(CatalogueSettings::databasePassword({q(other), q(withKey)}), QString("other"));
    // A file without the key still wins: the user's file can take a system password away.
    EXPECT_EQ(CatalogueSettings::databasePassword({q(withoutKey), q(withKey)}), std::nullopt);
    EXPECT_EQ(CatalogueSettings::databasePassword({q(empty), q(withKey)}), std::nullopt) << "an empty file decides too";
    EXPECT_EQ(CatalogueSettings::databasePassword({q(missing)}), std::nullopt);
    EXPECT_EQ(CatalogueSettings::databasePassword({}), std::nullopt);
    // A folder of that name is not a settings file.
    std::filesystem::create_directory(dir.file("folder.conf"));
    EXPECT_EQ(CatalogueSettings::databasePassword({q(dir.file("folder.conf")), q(withKey)}), QString("s3cret"));
    // The file named when a password is refused is the one that decided.
    EXPECT_EQ(CatalogueSettings::decidingFile({q(missing), q(dir.file("folder.conf")), q(empty), q(withKey)}), q(empty));
    EXPECT_EQ(CatalogueSettings::decidingFile({q(missing)}), QString());
}

// The password is the rest of its line, literally: what INI would read as a
// comment, a quote, an escape or a list stays part of it.
TEST(CatalogueSettings, thePasswordIsTheRestOfItsLine) {
    TempDir dir;
    const std::pair<std::string, std::optional<QString>> cases[] = {
        {"[catalogue]\npassword=s3cret\n", "s3cret"},
        {"[catalogue]\npassword=\n", ""},
        {"[catalogue]\npassword=a;b\n", "a;b"},
        {"[catalogue]\npassword=a#b ;c\n", "a#b ;c"},
        {"[catalogue]\npassword=a\"b\n", "a\"b"},
        {"[catalogue]\npassword=\"a b\"\n", "\"a b\""},
        {"[catalogue]\npassword=a,b\n", "a,b"},
        {"[catalogue]\npassword=a\\nb\\\\\n", "a\\nb\\\\"},
        {"[catalogue]\npassword= blanks kept \t\n", " blanks kept \t"},
        {"[catalogue]\npassword==x=\n", "=x="},
        {"[catalogue]\npassword=密码\n", "密码"},
        {"[catalogue]\r\npassword=crlf\r\n", "crlf"},
        {"[catalogue]\npassword=no final line break", "no final line break"},
        {"\xEF\xBB\xBF[catalogue]\npassword=after a BOM\n", "after a BOM"},
        {"[catalogue]\npassword=\xEF\xBB\xBF" "U+FEFF first\n", QString(QChar(0xFEFF)) + "U+FEFF first"},
        {"[catalogue]\npassword=" + std::string(20, 'x') + "\n", QString(20, u'x')},
        {"[catalogue]\npassword=二十个字二十个字二十个字二十个字二十个字\n",
         "二十个字二十个字二十个字二十个字二十个字"},
        // Comments, blank lines and other sections around it.
        {"# Orvalin\n\n  ; note\n[reader]\nzoom=2\npassword=not ours\n[catalogue]\n# x\n"
         "[catalogue]\npassword=late\n",
         "late"},
        // Our section ends where the next one begins: its keys are not ours to judge.
        {"[catalogue]\npassword=x\n[reader]\nzoom=2\n", "x"},
        {"[General]\nkey=value\n", std::nullopt},
        {"", std::nullopt},
    };
    int n = 0;
    for (const auto &[text, password] : cases) {
        SCOPED_TRACE(text);
        const std::string file = dir.file(std::to_string(++n) + ".conf");
        writeFile(file, text);
        EXPECT_EQ(CatalogueSettings::databasePassword({q(file)}), password);
    }
}

// Each message names the file and, where one line is at fault, that line;
// none quotes the password.
TEST(CatalogueSettings, aFileThatCannotBeReadRightIsAnErrorNamingFileAndLine) {
    TempDir dir;
    const std::pair<std::string, std::string> cases[] = {
        {"[catalogue]\npassword=a\xFF" "b\n", ":2: not text: the line is not valid UTF-8"},
        {"[catalogue]\npassword=ab\xE4\xB8\n", ":2: not text: the line is not valid UTF-8"},
        {"[catalogue]\npassword=\xED\xA0\x80\n", ":2: not text: the line is not valid UTF-8"},
        {std::string("[catalogue]\n# \0\n", 16), ":2: not text: the line holds the control character 0x00"},
        {"[catalogue]\npassword=bell\a\n", ":2: not text: the line holds the control character 0x07"},
        {std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0\x10\x10\0\0", 28),
         ":1: not text: the line holds the control character 0x7f"},
        {"just some words\n", ":1: neither a [section] line, a comment nor a key=value line"},
        {"[catalogue\npassword=x\n", ":1: a section line must end with ']'"},
        {std::string("[catalogue]\npassword=ab\0cd\n", 26),
         ":2: the password holds a NUL character, which ends a Jet database password"},
        {"[catalogue]\npassword=" + std::string(21, 'x') + "\n",
         ":2: the password is longer than 20 characters, the most a Jet database password holds"},
        {"[catalogue]\npassword=key\xF0\x9F\x94\x91\n",
         ":2: the password holds a character above U+FFFF, which the Jet database header cannot store"},
        {"[catalogue]\npassword = spaced\n",
         ":2: write the password as password=VALUE at the start of the line, without blanks around '='"},
        {"[catalogue]\n  password=indented\n",
         ":2: write the password as password=VALUE at the start of the line, without blanks around '='"},
        {"[catalogue]\nPassword=upper\n",
         ":2: write the password as password=VALUE at the start of the line, without blanks around '='"},
        {"[catalogue]\npasword=typo\n", ":2: unknown setting in [catalogue]; the only one is password="},
        {"[catalogue]\npassword=one\n\npassword=two\n", ":4: a second password line (the first is line 2)"},
        {"[catalogue]\npassword=x\n" + std::string(64 * 1024, '#'), ": larger than 64 KB, so not a settings file"},
    };
    int n = 0;
    for (const auto &[text, message] : cases) {
        SCOPED_TRACE(message);
        const std::string file = dir.file(std::to_string(++n) + ".conf");
        writeFile(file, text);
        try {
            const auto password = CatalogueSettings::databasePassword({q(file)});
            ADD_FAILURE() << "read as " << (password ? password->toStdString() : std::string("no password"));
        } catch (const SettingsError &e) {
            EXPECT_EQ(std::string(e.what()), file + message);
        }
    }
}

// A few hundred random files: none may pass for a settings file without a word.
TEST(CatalogueSettings, binaryGarbageIsRefused) {
    TempDir dir;
    const std::string file = dir.file("garbage.conf");
    std::uint32_t state = 2463534242u; // xorshift: the same files every run
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    int refused = 0;
    for (int i = 0; i < 300; ++i) {
        std::string bytes(64 + next() % 2000, '\0');
        for (char &b : bytes)
            b = static_cast<char>(next());
        writeFile(file, bytes);
        try {
            CatalogueSettings::databasePassword({q(file)});
        } catch (const SettingsError &e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(file + ":")) << e.what();
            ++refused;
        }
    }
    EXPECT_EQ(refused, 300);
}

TEST(CatalogueSettings, aHundredMegabyteFileIsRefused) {
    TempDir dir;
    const std::string file = dir.file("huge.conf");
    {
        std::ofstream out(file, std::ios::binary);
        out << "[catalogue]\npassword=x\n";
        out.seekp(100 * 1024 * 1024);
        out << '\n';
    }
    EXPECT_THROW(CatalogueSettings::databasePassword({q(file)}), SettingsError);
}

// The same rule guards the writer, whatever the password's source.
TEST(CatalogueSettings, passwordProblemNamesWhatTheHeaderCannotKeep) {
    EXPECT_EQ(CatalogueSettings::passwordProblem(""), "");
    EXPECT_EQ(CatalogueSettings::passwordProblem(QString(20, u'密')), "");
    EXPECT_NE(CatalogueSettings::passwordProblem(QString(21, u'密')), "");
    EXPECT_NE(CatalogueSettings::passwordProblem(QString::fromUtf16(u"a\0b", 3)), "");
    EXPECT_NE(CatalogueSettings::passwordProblem(QString::fromUtf8("\xF0\x9F\x94\x91")), "");
}

// A file that may be there but cannot be looked at stops the search: the next
// file would silently give another password.
TEST(CatalogueSettings, aFileThatCannotBeLookedAtStopsTheSearch) {
    TempDir dir;
    const std::string loop = dir.file("loop.conf");
    const std::string fallback = dir.file("fallback.conf");
    std::filesystem::create_symlink(loop, loop);
    writeFile(fallback, "[catalogue]\npassword=fallback\n");
    try {
        CatalogueSettings::databasePassword({q(loop), q(fallback)});
        ADD_FAILURE() << "went past " << loop;
    } catch (const SettingsError &e) {
        EXPECT_EQ(std::string(e.what()), loop + ": cannot read the settings file: Too many levels of symbolic links");
    }
}

TEST(CatalogueSettings, anUnreadableFileIsAnErrorNamingItButNotItsValue) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TempDir dir;
    const std::string file = dir.file("o.conf");
    writeFile(file, "[catalogue]\npassword=hidden\n");
    std::filesystem::permissions(file, std::filesystem::perms::none);
    try {
        CatalogueSettings::databasePassword({q(file)});
        ADD_FAILURE() << "read an unreadable file";
    } catch (const SettingsError &e) {
        EXPECT_EQ(std::string(e.what()), file + ": cannot read the settings file: Permission denied");
    }
}
