#include "HostileFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <random>
#include <sstream>
#include <unistd.h>

using namespace hostile;

namespace {

using testsupport::lines;

class BrokenCatalogue : public testing::Test {
protected:
    void SetUp() override {
        fixture::write(tool.dir.file("good.mdb"), catalogue());
        good = testsupport::readFile(tool.dir.file("good.mdb"));
        const Pages pages(good);
        ASSERT_EQ(good.size() % kPage, 0u);
        // sondata is the user table spread over more than one data page.
        for (const auto definition : pages.userDefinitions())
            if (pages.dataPagesOf(definition).size() > 1)
                sondata = definition;
        ASSERT_NE(sondata, 0u) << "the fixture should give sondata several data pages";
    }

    testsupport::ProcessResult show(const std::string &file) {
        return testsupport::runProcess(ToolFolder::tool(), {"show", "-d", file}, tool.dir.path(), tool.environment(),
                                       60000);
    }

    ToolFolder tool;
    std::string good;
    std::uint32_t sondata = 0;
};

TEST_F(BrokenCatalogue, TheUndamagedFixtureShows) {
    const auto r = show(tool.dir.file("good.mdb"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("国内报纸\n  中央媒体\n    报纸0\n    报纸1\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("    报纸119\nO'Brien\n  it's\n    x'y\n"), std::string::npos) << r.out;
}

// Every damaged file ends `show` with status 1 and one line of ours naming the file:
// no signal, no hang, no sanitizer finding (status 86), no other output before it.
TEST_F(BrokenCatalogue, ShowFailsWithAMessageNamingTheFile) {
    const Pages pages(good);
    const auto data = pages.dataPagesOf(sondata);
    const std::size_t lastDefinition = [&] {
        std::size_t last = 0;
        for (std::size_t p = 0; p < pages.count(); ++p)
            if (pages.type(p) == 0x02)
                last = p;
        return last;
    }();
    const auto cut = [this](std::size_t size) { return [this, size](const std::string &path) {
        testsupport::writeFile(path, good.substr(0, size));
    }; };
    const auto patched = [this](std::function<void(std::string &)> edit) {
        return [this, edit](const std::string &path) {
            std::string bytes = good;
            edit(bytes);
            ASSERT_NE(bytes, good);
            testsupport::writeFile(path, bytes);
        };
    };

    struct Case {
        std::string name;
        std::function<void(const std::string &)> make;
        std::string reason;       // part of the message
    };
    std::vector<Case> cases = {
        {"empty", [](const std::string &path) { testsupport::writeFile(path, ""); }, "The file is empty"},
        {"cut-in-header", cut(100), "Not a Jet database: the file is shorter than its header"},
        {"cut-in-page-0", cut(2000), "2000 bytes is no whole number of 4096-byte pages"},
        {"cut-after-page-0", cut(kPage), "it has 1 pages and ends before the catalogue's definition on page 2"},
        {"cut-mid-definition", cut(lastDefinition * kPage + 1000), "is no whole number of 4096-byte pages"},
        {"cut-mid-data-page", cut(data.back() * kPage + kPage / 2), "is no whole number of 4096-byte pages"},
        {"last-page-one-byte-short", cut(good.size() - 1), "is no whole number of 4096-byte pages"},
        {"cut-before-last-data-page", cut(data.back() * kPage),
         "the usage map of table sondata names page " + std::to_string(data.back()) + ", beyond its"},
        {"usage-map-pointer-past-end", patched([&](std::string &b) { put32(b, sondata * kPage + 55, 1000u << 8); }),
         "the usage map of table sondata lies on page 1000, beyond its"},
        {"catalogue-id-past-end",
         patched([&](std::string &b) {
             // The catalogue row whose Id (its first fixed column) is sondata's definition page.
             for (const auto page : pages.dataPagesOf(2))
                 for (unsigned row = 0; row < get16(good, page * kPage + 12); ++row)
                     if (get32(good, pages.rowStart(page, row) + 2) == sondata)
                         put32(b, pages.rowStart(page, row) + 2, 0x00ABCDEF);
         }),
         "the definition of table sondata is on page 11259375, beyond its"},
        {"catalogue-id-on-a-data-page",
         patched([&](std::string &b) {
             for (const auto page : pages.dataPagesOf(2))
                 for (unsigned row = 0; row < get16(good, page * kPage + 12); ++row)
                     if (get32(good, pages.rowStart(page, row) + 2) == sondata)
                         put32(b, pages.rowStart(page, row) + 2, static_cast<std::uint32_t>(data.front()));
         }),
         "the definition of table sondata expected on page " + std::to_string(data.front()) + " is not there"},
        {"usage-map-names-pages-past-end",
         patched([&](std::string &b) {
             const std::uint32_t map = pages.usageMapPointer(sondata);
             const std::size_t row = pages.rowStart(map >> 8, map & 0xff);
             ASSERT_EQ(good[row], 0) << "an inline map";
             b[row + 63] = static_cast<char>(0x80); // the last bit of its 64-byte row
         }),
         "the usage map of table sondata names page"},
        {"usage-map-names-another-tables-page",
         patched([&](std::string &b) {
             const std::uint32_t map = pages.usageMapPointer(sondata);
             const std::size_t row = pages.rowStart(map >> 8, map & 0xff);
             // The map now starts at the catalogue's first data page and marks it alone.
             put32(b, row + 1, static_cast<std::uint32_t>(pages.dataPagesOf(2).front()));
             std::fill(b.begin() + static_cast<long>(row + 5), b.begin() + static_cast<long>(row + 64), '\0');
             b[row + 5] = 1;
         }),
         "the usage map of table sondata names page " + std::to_string(pages.dataPagesOf(2).front()) +
             ", which is no page of the table"},
        {"row-offset-past-page-end", patched([&](std::string &b) { put16(b, data.front() * kPage + 14 + 2 * 3, 0x1f00); }),
         "row 3 of page " + std::to_string(data.front()) + " lies outside its page"},
        {"row-offset-inside-row-table", patched([&](std::string &b) { put16(b, data.front() * kPage + 14, 0x0010); }),
         "row 0 of page " + std::to_string(data.front()) + " lies outside its page"},
        {"row-count-past-page-end", patched([&](std::string &b) { put16(b, data.front() * kPage + 12, 3000); }),
         "page " + std::to_string(data.front()) + " of table sondata claims 3000 rows, more than a page holds"},
        // A one-byte row lies inside its page but cannot be decoded (libmdb warned and skipped it).
        {"row-too-short-to-decode", patched([&](std::string &b) { put16(b, data.front() * kPage + 14, 0x0fff); }),
         "The file is damaged: a row of table sondata on page " + std::to_string(data.front()) + " is cut short"},
        {"folder",
         [](const std::string &path) { std::filesystem::create_directory(path); },
         "Could not find file '"},
        {"sparse-4GB",
         [this](const std::string &path) {
             testsupport::writeFile(path, good.substr(0, kPage));
             const int fd = ::open(path.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::ftruncate(fd, off_t{4} << 30), 0);
             ::close(fd);
         },
         "the definition of table MSysObjects expected on page 2 is not there"},
    };

    // Random bytes over one page that show reads: the page of usage maps, then pages
    // picked by seed among the catalogue's definition and rows and the user tables'.
    std::vector<std::size_t> readPages = {2, pages.usageMapPointer(2) >> 8};
    for (const auto page : pages.dataPagesOf(2))
        readPages.push_back(page);
    for (const auto definition : pages.userDefinitions()) {
        readPages.push_back(definition);
        for (const auto page : pages.dataPagesOf(definition))
            readPages.push_back(page);
    }
    std::vector<std::pair<std::size_t, unsigned>> randomPages = {{pages.usageMapPointer(2) >> 8, 100}};
    for (unsigned seed = 1; seed <= 12; ++seed)
        randomPages.emplace_back(readPages[std::mt19937(seed)() % readPages.size()], seed);
    for (const auto &[page, seed] : randomPages) {
        cases.push_back({"random-page-" + std::to_string(page) + "-seed-" + std::to_string(seed),
                         patched([page = page, seed = seed](std::string &b) {
                             std::mt19937 random(seed);
                             random.discard(1);
                             for (std::size_t i = 0; i < kPage; ++i)
                                 b[page * kPage + i] = static_cast<char>(random());
                         }),
                         "The file is "});
    }

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tool.dir.file(c.name + ".mdb");
        c.make(path);
        testsupport::ProcessResult r;
        try {
            r = show(path);
        } catch (const std::exception &e) { // it hung
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const auto errLines = lines(r.err);
        ASSERT_FALSE(errLines.empty());
        const std::string &message = errLines.back();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_EQ(errLines.size(), 1u) << r.err;
    }

    // Damage where the reader never looks leaves the catalogue readable: the free-space
    // map (libmdb read its page), the catalogue's property blocks (libmdb parsed them).
    const std::pair<std::string, std::function<void(std::string &)>> harmless[] = {
        {"free-map-pointer-past-end", [&](std::string &b) { put32(b, sondata * kPage + 59, 1000u << 8); }},
        {"catalogue-properties-zeroed",
         [&](std::string &b) {
             const std::string block("MR2\0", 4);
             for (auto at = b.find(block); at != std::string::npos; at = b.find(block, at + 1))
                 std::fill(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + 4), '\0');
         }},
    };
    for (const auto &[name, edit] : harmless) {
        SCOPED_TRACE(name);
        const std::string path = tool.dir.file(name + ".mdb");
        patched(edit)(path);
        const auto r = show(path);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.rfind("国内报纸\n  中央媒体\n    报纸0\n", 0), 0u) << r.out;
    }
}

} // namespace
