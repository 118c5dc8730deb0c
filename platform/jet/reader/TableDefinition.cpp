#include "TableDefinition.h"

#include "Bytes.h"
#include "FieldDecoder.h"
#include "Format.h"

#include <algorithm>
#include <unordered_set>

namespace jet::reader {

StoredTable readTableDefinition(const PageSource &pages, std::uint32_t definitionPage, const std::string &table,
                                std::vector<bool> *claimed) {
    using namespace format;
    const std::string what = "the definition of table " + table;
    // The first page whole, then each continuation page without its page header.
    std::vector<std::uint8_t> bytes;
    std::unordered_set<std::uint32_t> seen;
    for (std::uint32_t page = definitionPage; page != 0;) {
        if (page >= pages.pageCount())
            throw JetError(pages.file(), "The file is truncated: " + what +
                                             (page == definitionPage ? " is on page " : " continues on page ") +
                                             std::to_string(page) + ", beyond its " +
                                             std::to_string(pages.pageCount()) + " pages");
        if (!seen.insert(page).second)
            damaged(pages.file(), what + " loops over its pages");
        if (claimed && (*claimed)[page])
            damaged(pages.file(), what + " runs into page " + std::to_string(page) + ", which defines another table");
        const auto p = pages.page(page);
        if (p[0] != kPageTableDef)
            damaged(pages.file(), what + " expected on page " + std::to_string(page) + " is not there");
        const auto body = page == definitionPage ? p : p.subspan(kTdefPageHeaderSize);
        bytes.insert(bytes.end(), body.begin(), body.end());
        page = Bytes(p, pages.file(), what).u32(kTdefNextPage);
    }

    if (claimed)
        for (const std::uint32_t p : seen)
            (*claimed)[p] = true;
    const Bytes def(bytes, pages.file(), what);
    StoredTable t;
    t.name = table;
    t.definitionPage = definitionPage;
    t.rowCount = def.u32(kTdefNumRows);
    t.varColumns = def.u16(kTdefNumVarCols);
    const std::size_t columnCount = def.u16(kTdefNumCols);
    const std::size_t realIndexes = def.u32(kTdefNumRealIdx);
    t.usageMap = def.u32(kTdefUsedPages);
    // Counts are the file's word: each is checked against the bytes before it is used.
    if (realIndexes > bytes.size() / kTdefRealIndexEntrySize)
        damaged(pages.file(), what + " claims " + std::to_string(realIndexes) + " indexes");
    std::size_t at = kTdefColumns + realIndexes * kTdefRealIndexEntrySize;
    def.take(at, columnCount * kColBlockSize);
    std::size_t nameAt = at + columnCount * kColBlockSize;
    t.columns.reserve(columnCount);
    for (std::size_t c = 0; c < columnCount; ++c, at += kColBlockSize) {
        StoredColumn col;
        col.type = def.u8(at + kColType);
        col.number = def.u16(at + kColNumber);
        col.varIndex = def.u16(at + kColVarIndex);
        col.precision = def.u8(at + kColPrecision);
        col.scale = def.u8(at + kColScale);
        col.fixed = def.u8(at + kColFlags) & kColFlagFixed;
        col.fixedOffset = def.u16(at + kColFixedOffset);
        col.length = def.u16(at + kColLength);
        const std::size_t nameLength = def.u16(nameAt);
        FieldDecoder::appendJet4Text(def.take(nameAt + 2, nameLength), col.name);
        nameAt += 2 + nameLength;
        t.columns.push_back(std::move(col));
    }
    std::stable_sort(t.columns.begin(), t.columns.end(),
                     [](const StoredColumn &a, const StoredColumn &b) { return a.number < b.number; });
    return t;
}

} // namespace jet::reader
