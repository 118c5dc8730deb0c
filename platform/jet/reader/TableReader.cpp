#include "TableReader.h"

#include "Bytes.h"
#include "FieldDecoder.h"
#include "Format.h"
#include "UsageMap.h"

#include <algorithm>
#include <unordered_set>

namespace jet::reader {

using namespace format;

std::optional<ColumnType> columnTypeOf(std::uint8_t storedType) {
    switch (storedType) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08:
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0F: case 0x10: case kTypeComplex: case kTypeBigInt:
        return static_cast<ColumnType>(storedType);
    default:
        return std::nullopt;
    }
}

TableReader::TableReader(const PageSource &pages, const StoredTable &table)
    : pages_(pages), table_(table),
      hasVariableColumns_(table.varColumns > 0 || std::any_of(table.columns.begin(), table.columns.end(),
                                                              [](const StoredColumn &c) { return !c.fixed; })) {}

std::string TableReader::fieldName(const StoredColumn &column, std::uint32_t page) const {
    return "table " + table_.name + ", column " + column.name + ", page " + std::to_string(page);
}

namespace {

// Where a moved row now lives can itself have moved; more hops than this is damage.
constexpr int kMaxMoves = 16;

std::uint16_t rowOffset(std::span<const std::uint8_t> page, unsigned row) {
    const std::size_t at = kDataRowOffsets + kRowOffsetSize * row;
    return static_cast<std::uint16_t>(page[at] | page[at + 1] << 8);
}

} // namespace

std::span<const std::uint8_t> TableReader::movedRow(std::span<const std::uint8_t> pointerRow,
                                                    std::uint32_t page) const {
    const std::string what = "a moved row of table " + table_.name + " on page " + std::to_string(page);
    std::span<const std::uint8_t> row = pointerRow;
    for (int hop = 0;; ++hop) {
        if (hop == kMaxMoves)
            damaged(pages_.file(), what + " leads through more than " + std::to_string(kMaxMoves) + " pointers");
        const Bytes pointer(row, pages_.file(), what);
        const unsigned target = pointer.u8(0);
        const std::uint32_t targetPage = pointer.u24(1);
        if (targetPage >= pages_.pageCount())
            throw JetError(pages_.file(), "The file is truncated or damaged: " + what + " points to page " +
                                              std::to_string(targetPage) + ", beyond its " +
                                              std::to_string(pages_.pageCount()) + " pages");
        const auto bytes = pages_.page(targetPage);
        if (bytes[0] != kPageData || Bytes(bytes, pages_.file(), what).u32(kDataOwner) != table_.definitionPage)
            damaged(pages_.file(), what + " points to page " + std::to_string(targetPage) +
                                       ", which is no data page of the table");
        row = rowOnPage(pages_, targetPage, target);
        // The new place is marked deleted so that a scan passes it by; only a second move counts.
        if (!(rowOffset(bytes, target) & kRowOverflow) || (rowOffset(bytes, target) & kRowDeleted))
            return row;
    }
}

void TableReader::forEachRow(
    const std::function<void(std::span<const std::uint8_t>, std::uint32_t)> &sink) const {
    const std::string mapName = "the usage map of table " + table_.name;
    const std::uint32_t mapPage = table_.usageMap >> 8;
    if (mapPage == 0)
        damaged(pages_.file(), mapName + " points to page 0, the database's header");
    if (mapPage >= pages_.pageCount())
        throw JetError(pages_.file(), "The file is truncated: " + mapName + " lies on page " +
                                          std::to_string(mapPage) + ", beyond its " +
                                          std::to_string(pages_.pageCount()) + " pages");
    if (pages_.page(mapPage)[0] != kPageData)
        damaged(pages_.file(), mapName + " points to page " + std::to_string(mapPage) + ", which is no data page");
    const auto map = rowOnPage(pages_, mapPage, table_.usageMap & 0xff);
    std::uint64_t delivered = 0;
    for (const std::uint32_t pageNo : usageMapPages(pages_, map, mapName)) {
        const auto page = pages_.page(pageNo);
        const Bytes header(page, pages_.file(), "page " + std::to_string(pageNo));
        const std::uint8_t type = page[0];
        if (type == kPageIndexNode || type == kPageIndexLeaf || type == kPageTableDef || type == kPageUsageMap)
            continue;
        if (type != kPageData)
            damaged(pages_.file(), mapName + " names page " + std::to_string(pageNo) + ", which is no page of the table");
        const std::uint32_t owner = header.u32(kDataOwner);
        if (owner == kLvalTag)
            continue; // the table's memo and OLE data
        if (owner != table_.definitionPage)
            damaged(pages_.file(), mapName + " names page " + std::to_string(pageNo) + ", which is no page of the table");
        const unsigned rows = header.u16(kDataRowCount);
        if (kDataRowOffsets + kRowOffsetSize * rows > page.size())
            damaged(pages_.file(), "page " + std::to_string(pageNo) + " of table " + table_.name + " claims " +
                                       std::to_string(rows) + " rows, more than a page holds");
        for (unsigned r = 0; r < rows; ++r) {
            const std::uint16_t offset = rowOffset(page, r);
            if (offset & kRowDeleted)
                continue;
            auto row = rowOnPage(pages_, pageNo, r);
            if (offset & kRowOverflow)
                row = movedRow(row, pageNo);
            sink(row, pageNo);
            ++delivered;
        }
    }
    if (delivered != table_.rowCount)
        damaged(pages_.file(), "table " + table_.name + " holds " + std::to_string(table_.rowCount) + " rows, " +
                                   std::to_string(delivered) + " of them could be found");
}

std::vector<Value> TableReader::decode(std::span<const std::uint8_t> row, std::uint32_t page,
                                       const std::vector<std::size_t> &columns) const {
    std::vector<Value> out;
    out.reserve(columns.size());
    decodeInto(row, page, columns, out);
    return out;
}

void TableReader::decodeInto(std::span<const std::uint8_t> row, std::uint32_t page,
                             const std::vector<std::size_t> &columns, std::vector<Value> &out) const {
    // Messages are made only when something is wrong: this runs for every row.
    const auto fail = [&](const char *why) {
        damaged(pages_.file(), "a row of table " + table_.name + " on page " + std::to_string(page) + " " + why);
    };
    const auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(row[at] | row[at + 1] << 8); };
    if (row.size() < 2)
        fail("is cut short");
    const std::size_t rowColumns = u16(0);
    const std::size_t maskSize = (rowColumns + 7) / 8;
    if (row.size() - 2 < maskSize)
        fail("is cut short");
    const std::size_t maskAt = row.size() - maskSize;
    const auto present = [&](std::size_t number) {
        return number < rowColumns && (row[maskAt + number / 8] >> (number % 8) & 1);
    };
    // Variable columns: a count before the mask, offsets before it stored last to first,
    // one more than the count (the end of the data).
    std::size_t dataEnd = maskAt;
    std::size_t varCount = 0;
    if (hasVariableColumns_) {
        if (maskAt < 4)
            fail("is too short for its offset table");
        varCount = u16(maskAt - 2);
        if (2 * (varCount + 1) + 2 > maskAt - 2)
            fail("claims more variable columns than it holds");
        dataEnd = maskAt - 2 - 2 * (varCount + 1);
    }
    const auto varOffset = [&](std::size_t i) { return u16(maskAt - 4 - 2 * i); };

    for (const std::size_t c : columns) {
        const StoredColumn &col = table_.columns[c];
        if (col.type == static_cast<std::uint8_t>(ColumnType::Boolean)) {
            out.push_back(Value::boolean(present(col.number))); // a boolean is its null bit
            continue;
        }
        if (!present(col.number)) {
            out.push_back(Value::null());
            continue;
        }
        std::size_t start = 0, end = 0;
        if (col.fixed) {
            start = 2 + std::size_t{col.fixedOffset};
            end = start + col.length;
        } else if (col.varIndex < varCount) {
            start = varOffset(col.varIndex);
            end = varOffset(col.varIndex + 1u);
        } else {
            out.push_back(Value::null()); // stored before the column was added
            continue;
        }
        if (start > end || end > dataEnd)
            damaged(pages_.file(), fieldName(col, page) + ": a value lies outside its row");
        out.push_back(decodeField(col, row.subspan(start, end - start), page));
    }
}

Value TableReader::decodeField(const StoredColumn &col, std::span<const std::uint8_t> bytes,
                               std::uint32_t page) const {
    const auto type = columnTypeOf(col.type);
    if (!type)
        throw JetError(pages_.file(), "Table " + table_.name + ", column " + col.name +
                                          ": a column of type " + std::to_string(col.type) + " cannot be read");
    switch (*type) {
    case ColumnType::Text: {
        std::string text;
        FieldDecoder::appendJet4Text(bytes, text);
        return Value::text(std::move(text));
    }
    case ColumnType::Memo: {
        const std::string data = longValue(bytes, fieldName(col, page));
        std::string text;
        FieldDecoder::appendJet4Text(std::span(reinterpret_cast<const std::uint8_t *>(data.data()), data.size()), text);
        return Value::text(std::move(text));
    }
    case ColumnType::Ole:
        return Value::bytes(jet::Bytes{longValue(bytes, fieldName(col, page))});
    case ColumnType::Binary:
        return Value::bytes(jet::Bytes{std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size())});
    default: {
        static constexpr std::pair<ColumnType, std::size_t> kSizes[] = {
            {ColumnType::Byte, 1},     {ColumnType::Integer, 2},  {ColumnType::Long, 4},     {ColumnType::Currency, 8},
            {ColumnType::Single, 4},   {ColumnType::Double, 8},   {ColumnType::DateTime, 8}, {ColumnType::Guid, 16},
            {ColumnType::Decimal, 17}, {ColumnType::Complex, 4},  {ColumnType::BigInt, 8}};
        for (const auto &[t, size] : kSizes)
            if (t == *type && bytes.size() < size)
                damaged(pages_.file(), fieldName(col, page) + ": a value has the wrong size");
        auto v = FieldDecoder::decodeFixed(*type, bytes, col.scale);
        if (!v)
            damaged(pages_.file(), fieldName(col, page) + ": a value has the wrong size");
        return std::move(*v);
    }
    }
}

std::string TableReader::longValue(std::span<const std::uint8_t> fieldBytes, const std::string &what) const {
    const Bytes field(fieldBytes, pages_.file(), what + ": a long value header");
    const std::uint32_t head = field.u32(0);
    const std::size_t length = head & kLongValueLengthMask;
    const auto asString = [](std::span<const std::uint8_t> b) {
        return std::string(reinterpret_cast<const char *>(b.data()), b.size());
    };
    if (head & kLongValueInlineFlag)
        return asString(field.take(kLongValueHeaderSize, length));
    // The length is the file's word: more than all its pages hold is damage, and
    // reserving it would take up to a gigabyte for a few bytes of file.
    if (length > std::uint64_t{pages_.pageCount()} * pages_.pageSize())
        damaged(pages_.file(), what + ": a long value claims " + std::to_string(length) + " bytes, more than the whole file");
    const auto lvalRow = [&](std::uint32_t pointer) {
        const std::uint32_t pageNo = pointer >> 8;
        if (pageNo == 0 || pageNo >= pages_.pageCount())
            damaged(pages_.file(), what + ": a long value points to page " + std::to_string(pageNo) +
                                       ", outside the file's " + std::to_string(pages_.pageCount()) + " pages");
        const auto page = pages_.page(pageNo);
        if (page[0] != kPageData || Bytes(page, pages_.file(), what).u32(kDataOwner) != kLvalTag)
            damaged(pages_.file(), what + ": page " + std::to_string(pageNo) + " is no long value page");
        return rowOnPage(pages_, pageNo, pointer & 0xff);
    };
    const std::uint32_t first = field.u32(kLongValuePointer);
    if (head & kLongValueSingleFlag) {
        const auto row = lvalRow(first);
        if (row.size() < length)
            damaged(pages_.file(), what + ": a long value is shorter than it says");
        return asString(row.first(length));
    }
    std::string data;
    data.reserve(length);
    std::unordered_set<std::uint32_t> seen;
    for (std::uint32_t pointer = first; data.size() < length;) {
        if (pointer == 0)
            damaged(pages_.file(), what + ": a long value ends early");
        if (!seen.insert(pointer).second)
            damaged(pages_.file(), what + ": a long value is a chain of rows that loops");
        const auto row = lvalRow(pointer);
        const Bytes part(row, pages_.file(), what + ": a long value row");
        pointer = part.u32(0);
        const auto chunk = row.subspan(kLongValueNextPointerSize);
        data.append(reinterpret_cast<const char *>(chunk.data()), std::min(chunk.size(), length - data.size()));
    }
    return data;
}

} // namespace jet::reader
