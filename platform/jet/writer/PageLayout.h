#pragma once

#include <cstddef>
#include <cstdint>

// Byte positions of the Jet 4 structures the writer produces (HACKING.md's tables).
namespace jet::writer::layout {

constexpr std::size_t kPageSize = 4096;

// Page types (first byte of every page).
constexpr std::uint8_t kPageDatabase = 0x00;
constexpr std::uint8_t kPageData = 0x01;
constexpr std::uint8_t kPageTableDef = 0x02;
constexpr std::uint8_t kPageUsageMap = 0x05;
constexpr std::uint8_t kPageMarker = 0x01; // second byte of data, tdef and map pages

// Data page header (also LVAL pages and the pages holding usage-map rows).
constexpr std::size_t kDataFreeSpace = 2;
constexpr std::size_t kDataOwner = 4; // tdef page, or "LVAL"
constexpr std::size_t kDataUnknown = 8;
constexpr std::size_t kDataRowCount = 12;
constexpr std::size_t kDataRowOffsets = 14;
constexpr std::size_t kDataHeaderSize = 14;
constexpr std::size_t kRowOffsetSize = 2;
constexpr std::size_t kMaxRowsPerPage = 255; // a row pointer keeps the row in one byte
constexpr std::uint32_t kLvalTag = 0x4C41564C; // "LVAL" read little-endian

// Longest row Access puts on a data page; a long-value row may use a little more.
constexpr std::size_t kMaxRowSize = 4060;
constexpr std::size_t kMaxLongValueRowSize = 4076;
constexpr std::size_t kLongValueNextPointerSize = 4;

// Table definition page.
constexpr std::size_t kTdefFreeSpace = 2;
constexpr std::size_t kTdefNextPage = 4;
constexpr std::size_t kTdefPageHeaderSize = 8;
constexpr std::size_t kTdefLength = 8;
constexpr std::size_t kTdefMagic = 12;
constexpr std::size_t kTdefNumRows = 16;
constexpr std::size_t kTdefAutoNumber = 20;
constexpr std::size_t kTdefAutoNumberFlag = 24;
constexpr std::size_t kTdefTableType = 40;
constexpr std::size_t kTdefMaxCols = 41;
constexpr std::size_t kTdefNumVarCols = 43;
constexpr std::size_t kTdefNumCols = 45;
constexpr std::size_t kTdefNumIdx = 47;
constexpr std::size_t kTdefNumRealIdx = 51;
constexpr std::size_t kTdefUsedPages = 55;
constexpr std::size_t kTdefFreePages = 59;
constexpr std::size_t kTdefColumns = 63;
constexpr std::size_t kTdefTrailerSize = 2; // the 0xFFFF after the column usage maps
constexpr std::uint32_t kTdefMagicValue = 1625;
constexpr std::uint8_t kTableTypeUser = 0x4E;
constexpr std::uint8_t kTableTypeSystem = 0x53;

// One column definition block inside a TDEF.
constexpr std::size_t kColType = 0;
constexpr std::size_t kColMagic = 1;
constexpr std::size_t kColNumber = 5;
constexpr std::size_t kColVarIndex = 7;
constexpr std::size_t kColNumberAgain = 9;
constexpr std::size_t kColSortOrder = 11;
constexpr std::size_t kColSortVersion = 14;
constexpr std::size_t kColFlags = 15;
constexpr std::size_t kColExtFlags = 16;
constexpr std::size_t kColFixedOffset = 21;
constexpr std::size_t kColLength = 23;
constexpr std::size_t kColBlockSize = 25;
constexpr std::uint16_t kSortGeneral = 0x0409;
constexpr std::uint8_t kColFlagFixed = 0x01;
constexpr std::uint8_t kColFlagUpdatable = 0x02;
constexpr std::uint8_t kColExtCompressedUnicode = 0x01;
constexpr std::size_t kColumnUsageMapEntrySize = 10; // col_num, owned ptr, free ptr

// Usage maps: 64-byte rows on a data page.
constexpr std::size_t kUsageMapRowSize = 64;
constexpr std::uint8_t kMapInline = 0x00;
constexpr std::uint8_t kMapReference = 0x01;
constexpr std::size_t kMapInlineStart = 1;
constexpr std::size_t kMapInlineBits = 5;
constexpr std::size_t kMapReferencePointers = 1;
constexpr std::size_t kMapPageBits = 4; // bitmap start on a 0x05 page
constexpr std::size_t kPagesPerMapPage = (kPageSize - kMapPageBits) * 8;

// Long value (memo) field inside a row.
constexpr std::size_t kLongValueHeaderSize = 12;
constexpr std::uint8_t kLongValueInline = 0x80;
constexpr std::uint8_t kLongValueSingle = 0x40;
constexpr std::uint8_t kLongValueChained = 0x00;
constexpr std::size_t kMaxInlineLongValue = 64;
constexpr std::uint32_t kMaxLongValueLength = 0xFFFFFF; // three length bytes

// A page/row pointer: row in the low byte, page above it.
constexpr std::uint32_t rowPointer(std::uint32_t page, std::uint32_t row) { return (page << 8) | row; }

} // namespace jet::writer::layout
