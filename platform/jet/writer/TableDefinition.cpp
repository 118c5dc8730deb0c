#include "TableDefinition.h"

#include "ByteWriter.h"
#include "platform/jet/format/Format.h"
#include "TextCodec.h"

#include <algorithm>
#include <array>

namespace jet::writer {

using namespace format::jet4;

namespace {
constexpr std::uint8_t kAutoNumberWorks = 0x01; // Access expects it set
constexpr std::size_t kContinuationCapacity = kPageSize - kTdefPageHeaderSize;
constexpr std::uint16_t kEndOfColumnMaps = 0xFFFF;
} // namespace

std::vector<std::uint8_t> TableDefinition::encode(const TableLayout &table, std::uint32_t rowCount, const TableMaps &maps) {
    std::vector<std::uint8_t> tdef(kTdefColumns, 0);
    std::uint8_t *h = tdef.data();
    h[0] = kPageTableDef;
    h[1] = kPageMarker;
    encodeFixed32(h + kTdefMagic, kTdefMagicValue);
    encodeFixed32(h + kTdefNumRows, rowCount);
    encodeFixed32(h + kTdefAutoNumber, 0);
    h[kTdefAutoNumberFlag] = kAutoNumberWorks;
    h[kTdefTableType] = table.system ? kTableTypeSystem : kTableTypeUser;
    const auto columnCount = static_cast<std::uint16_t>(table.columns.size());
    encodeFixed16(h + kTdefMaxCols, columnCount);
    encodeFixed16(h + kTdefNumVarCols, static_cast<std::uint16_t>(table.varColumns.size()));
    encodeFixed16(h + kTdefNumCols, columnCount);
    encodeFixed32(h + kTdefNumIdx, 0);
    encodeFixed32(h + kTdefNumRealIdx, 0);
    encodeFixed32(h + kTdefUsedPages, maps.usedPages);
    encodeFixed32(h + kTdefFreePages, maps.freePages);

    for (const ColumnLayout &c : table.columns) {
        std::array<std::uint8_t, kColBlockSize> block{};
        std::uint8_t *b = block.data();
        b[kColType] = static_cast<std::uint8_t>(c.type);
        encodeFixed32(b + kColMagic, kTdefMagicValue);
        encodeFixed16(b + kColNumber, c.number);
        encodeFixed16(b + kColVarIndex, c.fixed ? 0 : c.varIndex);
        encodeFixed16(b + kColNumberAgain, c.number);
        if (c.textual) {
            encodeFixed16(b + kColSortOrder, kSortGeneral);
            b[kColSortVersion] = 0; // "General (legacy)", the Jet 4 default
            b[kColExtFlags] = kColExtCompressedUnicode;
        }
        b[kColFlags] = static_cast<std::uint8_t>(kColFlagUpdatable | (c.fixed ? kColFlagFixed : 0));
        encodeFixed16(b + kColFixedOffset, c.fixed ? c.fixedOffset : 0);
        encodeFixed16(b + kColLength, c.length);
        tdef.insert(tdef.end(), block.begin(), block.end());
    }
    ByteWriter out(tdef);
    for (const ColumnLayout &c : table.columns) {
        out.u16(static_cast<std::uint16_t>(c.name16.size() * 2));
        TextCodec::appendUtf16(c.name16, tdef);
    }
    for (const TableMaps::Column &c : maps.columns) {
        out.u16(c.number);
        out.u32(c.usedPages);
        out.u32(c.freePages);
    }
    out.u16(kEndOfColumnMaps);
    out.patch32(kTdefLength, static_cast<std::uint32_t>(tdef.size()));
    return tdef;
}

std::size_t TableDefinition::pagesNeeded(std::size_t tdefLength) {
    if (tdefLength <= kPageSize)
        return 1;
    return 1 + (tdefLength - kPageSize + kContinuationCapacity - 1) / kContinuationCapacity;
}

void TableDefinition::write(const std::vector<std::uint8_t> &tdef, const std::vector<std::uint32_t> &pages, PageFile &file) {
    std::array<std::uint8_t, kPageSize> page{};
    std::size_t done = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        page.fill(0);
        std::size_t start = 0;
        if (i > 0) {
            page[0] = kPageTableDef;
            page[1] = kPageMarker;
            start = kTdefPageHeaderSize;
        }
        const std::size_t n = std::min(kPageSize - start, tdef.size() - done);
        std::copy_n(tdef.begin() + static_cast<std::ptrdiff_t>(done), n, page.begin() + static_cast<std::ptrdiff_t>(start));
        done += n;
        const std::size_t used = start + n;
        encodeFixed16(page.data() + kTdefFreeSpace, static_cast<std::uint16_t>(used + 8 <= kPageSize ? kPageSize - used - 8 : 0));
        encodeFixed32(page.data() + kTdefNextPage, i + 1 < pages.size() ? pages[i + 1] : 0);
        file.write(pages[i], page);
    }
}

} // namespace jet::writer
