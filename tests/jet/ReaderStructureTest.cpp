#include "platform/jet/JetError.h"
#include "platform/jet/reader/Structure.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

using namespace jet::reader;

namespace {

// Jet 4 pages held in memory; a missing page reads as zeros.
class MemoryPages : public PageSource {
public:
    explicit MemoryPages(std::uint32_t count) : count_(count) {}
    const std::string &file() const override { return file_; }
    std::size_t pageSize() const override { return 4096; }
    std::uint32_t pageCount() const override { return count_; }
    std::span<const std::uint8_t> page(std::uint32_t n) const override {
        if (n >= count_)
            throw jet::JetError(file_, "page " + std::to_string(n) + " beyond the end");
        auto &p = pages_[n];
        p.resize(4096);
        return p;
    }
    std::vector<std::uint8_t> &edit(std::uint32_t n) {
        auto &p = pages_[n];
        p.resize(4096);
        return p;
    }

private:
    std::string file_ = "mem.mdb";
    std::uint32_t count_;
    mutable std::map<std::uint32_t, std::vector<std::uint8_t>> pages_;
};

void put16(std::vector<std::uint8_t> &p, std::size_t at, std::uint16_t v) {
    p[at] = static_cast<std::uint8_t>(v);
    p[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::vector<std::uint8_t> &p, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A data page holding `rows`, stored from the end of the page down as Jet does.
void dataPage(std::vector<std::uint8_t> &p, const std::vector<std::vector<std::uint8_t>> &rows) {
    p[0] = kDataPage;
    put16(p, 0x0c, static_cast<std::uint16_t>(rows.size()));
    std::size_t end = 4096;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::size_t start = end - rows[i].size();
        std::copy(rows[i].begin(), rows[i].end(), p.begin() + static_cast<long>(start));
        put16(p, 0x0e + 2 * i, static_cast<std::uint16_t>(start));
        end = start;
    }
}

std::vector<std::uint8_t> inlineMap(std::uint32_t first, std::vector<std::uint8_t> bits) {
    std::vector<std::uint8_t> m = {0, 0, 0, 0, 0};
    m[1] = static_cast<std::uint8_t>(first);
    m[2] = static_cast<std::uint8_t>(first >> 8);
    m.insert(m.end(), bits.begin(), bits.end());
    return m;
}

// Page 2 defines a table whose usage map is row 0 and free map row 1 of page 1.
MemoryPages tableFile(std::uint32_t count, const std::vector<std::uint8_t> &usageMap) {
    MemoryPages pages(count);
    dataPage(pages.edit(1), {usageMap, inlineMap(0, {})});
    auto &def = pages.edit(2);
    def[0] = kTableDefinitionPage;
    put32(def, 55, 1u << 8 | 0);
    put32(def, 59, 1u << 8 | 1);
    return pages;
}

std::string failure(const std::function<void()> &f) {
    try {
        f();
    } catch (const jet::JetError &e) {
        EXPECT_EQ(e.file(), "mem.mdb");
        return e.reason();
    }
    return "no error";
}

} // namespace

TEST(ReaderStructure, FileSizes) {
    struct Case {
        std::uint64_t size;
        std::size_t pageSize;
        const char *reason; // empty: accepted
    } cases[] = {
        {0, 4096, "The file is empty"},
        {6144, 4096, "no whole number of 4096-byte pages"},
        {4097, 4096, "no whole number"},
        {8192, 4096, "ends before the catalogue's definition on page 2"},
        {12288, 4096, ""},
        {3 * 2048, 2048, ""},
        {5 * 2048, 4096, "no whole number"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        std::string reason;
        try {
            checkFileSize(c.size, c.pageSize, "f.mdb");
        } catch (const jet::JetError &e) {
            EXPECT_EQ(e.file(), "f.mdb");
            reason = e.reason();
        }
        if (*c.reason)
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        else
            EXPECT_EQ(reason, "");
    }
}

TEST(ReaderStructure, RowOnPageFindsRowsAndRejectsBadOffsets) {
    MemoryPages pages(2);
    dataPage(pages.edit(1), {{1, 2, 3}, {4, 5}});
    const auto layout = Layout::forVersion(1);
    auto row0 = rowOnPage(pages.page(1), layout, 0, 1, "mem.mdb");
    EXPECT_EQ(std::vector<std::uint8_t>(row0.begin(), row0.end()), (std::vector<std::uint8_t>{1, 2, 3}));
    auto row1 = rowOnPage(pages.page(1), layout, 1, 1, "mem.mdb");
    EXPECT_EQ(std::vector<std::uint8_t>(row1.begin(), row1.end()), (std::vector<std::uint8_t>{4, 5}));
    // Flag bits in the offset (deleted, overflow) do not move the row.
    put16(pages.edit(1), 0x0e, static_cast<std::uint16_t>((4096 - 3) | 0x8000));
    EXPECT_EQ(rowOnPage(pages.page(1), layout, 0, 1, "mem.mdb").size(), 3u);

    EXPECT_NE(failure([&] { rowOnPage(pages.page(1), layout, 2, 1, "mem.mdb"); }).find("row 2 of page 1 does not exist"),
              std::string::npos);
    put16(pages.edit(1), 0x10, 2); // row 1 starting inside the row table
    EXPECT_NE(failure([&] { rowOnPage(pages.page(1), layout, 1, 1, "mem.mdb"); }).find("outside its page"),
              std::string::npos);
    put16(pages.edit(1), 0x0c, 3000); // a row count whose table runs off the page
    EXPECT_NE(failure([&] { rowOnPage(pages.page(1), layout, 0, 1, "mem.mdb"); }).find("does not exist"),
              std::string::npos);
}

TEST(ReaderStructure, TableDefinitionsAndTheirMaps) {
    const auto layout = Layout::forVersion(1);
    struct Case {
        const char *name;
        std::uint32_t pageCount;
        std::vector<std::uint8_t> usageMap;
        std::function<void(MemoryPages &)> damage;
        const char *reason; // empty: accepted
    } cases[] = {
        {"pages 3 and 4 in use", 5, inlineMap(0, {0x18}), nullptr, ""},
        {"page 5 marked in a 5-page file", 5, inlineMap(0, {0x20}), nullptr, "names page 5, beyond its 5 pages"},
        {"bitmap counted from its first page", 12, inlineMap(10, {0x02}), nullptr, ""},
        {"bitmap start beyond the end", 12, inlineMap(10, {0x04}), nullptr, "names page 12"},
        {"map too short", 5, {0, 1}, nullptr, "is too short"},
        {"unknown map type", 5, {7, 0, 0, 0, 0}, nullptr, "unknown type 7"},
        {"map pages beyond the end", 5, {1, 9, 0, 0, 0}, nullptr, "names map page 9"},
        {"map page of the wrong type", 5, {1, 3, 0, 0, 0}, nullptr, "which is no map page"},
        {"map page marking a missing page", 5, {1, 3, 0, 0, 0},
         [](MemoryPages &p) {
             p.edit(3)[0] = kUsageBitmapPage;
             p.edit(3)[4] = 0x40; // page 6
         },
         "names page 6"},
        {"map page marking pages that exist", 5, {1, 3, 0, 0, 0},
         [](MemoryPages &p) {
             p.edit(3)[0] = kUsageBitmapPage;
             p.edit(3)[4] = 0x10; // page 4
         },
         ""},
        {"definition continues past the end", 5, inlineMap(0, {}),
         [](MemoryPages &p) { put32(p.edit(2), 4, 8); }, "continues on page 8"},
        {"definition continues on a data page", 5, inlineMap(0, {}),
         [](MemoryPages &p) {
             put32(p.edit(2), 4, 4);
             p.edit(4)[0] = kDataPage;
         },
         "expected on page 4 is not there"},
        {"definition chain loops", 5, inlineMap(0, {}),
         [](MemoryPages &p) {
             put32(p.edit(2), 4, 3);
             p.edit(3)[0] = kTableDefinitionPage;
             put32(p.edit(3), 4, 2);
         },
         "loops"},
        {"page 2 is no definition", 5, inlineMap(0, {}), [](MemoryPages &p) { p.edit(2)[0] = kDataPage; },
         "expected on page 2 is not there"},
        {"usage map row on a missing page", 5, inlineMap(0, {}),
         [](MemoryPages &p) { put32(p.edit(2), 55, 7u << 8); }, "usage map of table T lies on page 7"},
        {"usage map row on a non-data page", 5, inlineMap(0, {}),
         [](MemoryPages &p) { put32(p.edit(2), 55, 2u << 8); }, "which is no data page"},
        {"usage map row missing", 5, inlineMap(0, {}), [](MemoryPages &p) { put32(p.edit(2), 55, 1u << 8 | 5); },
         "row 5 of page 1 does not exist"},
        {"free map on a missing page", 5, inlineMap(0, {}),
         [](MemoryPages &p) { put32(p.edit(2), 59, 9u << 8); }, "free-space map of table T lies on page 9"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto pages = tableFile(c.pageCount, c.usageMap);
        if (c.damage)
            c.damage(pages);
        const auto reason = failure([&] { checkTableDefinition(pages, layout, 2, "T"); });
        if (*c.reason)
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        else
            EXPECT_EQ(reason, "no error");
    }
}

// libmdb follows a long value chain until a zero pointer; only a chain that comes
// back on itself never ends, so only that is refused. Ends it would take as ends
// (a row or page that is not there) pass.
TEST(ReaderStructure, LongValueChainsThatLoopAreRefused) {
    const auto row = [](std::uint32_t next, std::uint8_t fill) {
        std::vector<std::uint8_t> r(4 + 40, fill);
        put32(r, 0, next);
        return r;
    };
    const auto field = [](std::uint32_t head, std::uint32_t pointer) {
        std::vector<std::uint8_t> f(12, 0);
        put32(f, 0, head);
        put32(f, 4, pointer);
        return f;
    };
    // Page 3: rows 0 -> 1 -> page 4 row 0 -> end. Page 4 row 1 points to itself,
    // row 2 to page 3 row 2, which points back to page 4 row 2.
    MemoryPages pages(5);
    dataPage(pages.edit(3), {row(3u << 8 | 1, 'a'), row(4u << 8 | 0, 'b'), row(4u << 8 | 2, 'c')});
    dataPage(pages.edit(4), {row(0, 'd'), row(4u << 8 | 1, 'e'), row(3u << 8 | 2, 'f')});
    struct Case {
        const char *name;
        std::vector<std::uint8_t> field;
        bool loops;
    } cases[] = {
        {"chain to its end", field(120, 3u << 8 | 0), false},
        {"row that names itself", field(120, 4u << 8 | 1), true},
        {"two rows naming each other", field(120, 3u << 8 | 2), true},
        {"inline value", field(0x80000000u | 4, 4u << 8 | 1), false},
        {"single row value", field(0x40000000u | 40, 4u << 8 | 1), false},
        {"chain leaving the file", field(120, 99u << 8 | 0), false},
        {"chain to a row that is not there", field(120, 4u << 8 | 9), false},
        {"header cut short", std::vector<std::uint8_t>(8, 0), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto reason = failure([&] { checkLongValueChain(pages, Layout{}, c.field, "the value"); });
        if (c.loops)
            EXPECT_EQ(reason, "The file is damaged: the value is a chain of long value rows that loops");
        else
            EXPECT_EQ(reason, "no error");
    }
}
