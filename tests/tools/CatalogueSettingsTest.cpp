#include "catalogue/CatalogueSettings.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>

#include <filesystem>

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
    writeFile(withKey, "[catalogue]\npassword=s3cret\n");
    writeFile(other, "[catalogue]\npassword=other\n");
    writeFile(withoutKey, "[reader]\npassword=not-this-one\n");

    EXPECT_EQ(CatalogueSettings::databasePassword({q(missing), q(withKey), q(other)}), QString("s3cret"));
    EXPECT_EQ(CatalogueSettings::databasePassword({q(other), q(withKey)}), QString("other"));
    // A file without the key still wins: the user's file can take a system password away.
    EXPECT_EQ(CatalogueSettings::databasePassword({q(withoutKey), q(withKey)}), std::nullopt);
    EXPECT_EQ(CatalogueSettings::databasePassword({q(missing)}), std::nullopt);
    EXPECT_EQ(CatalogueSettings::databasePassword({}), std::nullopt);
    // A folder of that name is not a settings file.
    std::filesystem::create_directory(dir.file("folder.conf"));
    EXPECT_EQ(CatalogueSettings::databasePassword({q(dir.file("folder.conf")), q(withKey)}), QString("s3cret"));
}

TEST(CatalogueSettings, readsValuesAsQSettingsWritesThem) {
    TempDir dir;
    const std::pair<std::string, QString> cases[] = {
        {"[catalogue]\npassword=\n", ""},
        {"[catalogue]\npassword=a,b\n", "a,b"},
        {"[catalogue]\npassword=\"a b\"\n", "a b"},
        {"[catalogue]\npassword=密码\n", "密码"},
        {"[catalogue]\r\npassword=crlf\r\n", "crlf"},
    };
    int n = 0;
    for (const auto &[text, password] : cases) {
        SCOPED_TRACE(text);
        // A fresh name each time: QSettings caches a file by name, size and time.
        const std::string file = dir.file(std::to_string(++n) + ".conf");
        writeFile(file, text);
        EXPECT_EQ(CatalogueSettings::databasePassword({q(file)}), password);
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
        EXPECT_EQ(std::string(e.what()), file + ": cannot read the settings file");
    }
}
