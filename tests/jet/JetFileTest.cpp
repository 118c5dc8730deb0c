#include "platform/jet/JetError.h"
#include "platform/jet/JetFile.h"
#include "platform/jet/JetHeader.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <vector>

using jet::JetFile;
using jet::JetHeader;
using testsupport::TempDir;

namespace {

std::string headerPage(const JetHeader &h) {
    std::vector<std::uint8_t> page(JetHeader::kJet4PageSize);
    jet::encodeHeader(h, page);
    return std::string(page.begin(), page.end());
}

// Page 0 of a Jet 4 file and `pages` - 1 pages of zeros: a file that passes the
// header checks and stops at the first look at its structure.
std::string headerOnly(const JetHeader &h, std::size_t pages) {
    return headerPage(h) + std::string((pages - 1) * JetHeader::kJet4PageSize, '\0');
}

struct Failure {
    std::string file;
    std::string reason;
    bool password = false;
};

Failure openFailure(const std::string &path, const std::u16string &password = {}) {
    try {
        JetFile::open(path, password);
    } catch (const jet::PasswordError &e) {
        return {e.file(), e.reason(), true};
    } catch (const jet::JetError &e) {
        // The message a user sees names the file.
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        return {e.file(), e.reason(), false};
    }
    return {path, "opened", false};
}

} // namespace

TEST(JetFile, BadFilesFailWithTheFileAndTheReason) {
    TempDir dir;
    JetHeader h;
    std::string version7 = headerOnly(h, 3);
    version7[0x14] = 7;
    std::string random(3 * 4096, '\0');
    std::mt19937 gen(7);
    for (auto &c : random)
        c = static_cast<char>(gen());

    struct Case {
        const char *name;
        std::string bytes; // the file's content; unused for the folder and the missing file
        const char *reason;
    } cases[] = {
        {"empty.mdb", "", "The file is empty"},
        {"text.mdb", "This is a text file, not a database.\n", "shorter than its header"},
        {"longtext.mdb", std::string(5000, 'x'), "no Jet signature"},
        {"random.mdb", random, "no Jet signature"},
        {"version7.mdb", version7, "Unsupported Jet file version 7"},
        {"half.mdb", headerPage(h) + std::string(2048, '\0'), "6144 bytes is no whole number of 4096-byte pages"},
        {"header-only.mdb", headerPage(h), "ends before the catalogue's definition on page 2"},
        {"two-pages.mdb", headerOnly(h, 2), "ends before the catalogue's definition on page 2"},
        {"no-catalogue.mdb", headerOnly(h, 3), "definition of table MSysObjects expected on page 2 is not there"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.file(c.name);
        testsupport::writeFile(path, c.bytes);
        const auto f = openFailure(path);
        EXPECT_EQ(f.file, path);
        EXPECT_NE(f.reason.find(c.reason), std::string::npos) << f.reason;
        EXPECT_FALSE(f.password);
    }

    const auto missing = openFailure(dir.file("missing.mdb"));
    EXPECT_EQ(missing.reason, "The file does not exist");
    std::filesystem::create_directory(dir.file("folder.mdb"));
    const auto folder = openFailure(dir.file("folder.mdb"));
    EXPECT_EQ(folder.reason, "The path is a folder, not a Jet database file");
}

TEST(JetFile, PasswordIsCheckedBeforeAnythingElseOfTheDatabase) {
    TempDir dir;
    JetHeader locked;
    locked.creationDate = 44568.68;
    locked.password = u"Secret7";
    testsupport::writeFile(dir.file("locked.mdb"), headerOnly(locked, 3));
    testsupport::writeFile(dir.file("open.mdb"), headerOnly(JetHeader{}, 3));

    struct Case {
        const char *file;
        std::u16string password;
        bool refused;
    } cases[] = {
        {"locked.mdb", u"Secret7", false},
        {"locked.mdb", u"secret7", true},
        {"locked.mdb", u"SECRET7", true},
        {"locked.mdb", u"", true},
        {"locked.mdb", u"Secret", true},
        {"locked.mdb", u"Secret77", true},
        {"open.mdb", u"", false},
        {"open.mdb", u"anything", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + std::string(c.password.begin(), c.password.end()));
        const auto f = openFailure(dir.file(c.file), c.password);
        EXPECT_EQ(f.password, c.refused);
        if (c.refused)
            EXPECT_EQ(f.reason, "Not a valid password.");
        else // past the password these fixtures end at their missing catalogue
            EXPECT_NE(f.reason.find("MSysObjects"), std::string::npos) << f.reason;
    }
}
