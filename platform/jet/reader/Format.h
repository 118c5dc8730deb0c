#pragma once

#include "platform/jet/writer/PageLayout.h"

#include <cstddef>
#include <cstdint>

// What the reader needs of the Jet 4 and ACE formats beyond what the writer names
// (HACKING.md's tables; ACE keeps Jet 4's page layout).
namespace jet::reader::format {

using namespace jet::writer::layout;

// Format version, the one byte at 0x14 of page 0.
constexpr std::uint8_t kVersionJet3 = 0;
constexpr std::uint8_t kVersionJet4 = 1;
constexpr std::uint8_t kVersionNewestAce = 6; // Access 2019

// Page types besides those the writer makes.
constexpr std::uint8_t kPageIndexNode = 0x03;
constexpr std::uint8_t kPageIndexLeaf = 0x04;

// Row offsets on a data page carry two flags above the offset.
constexpr std::uint16_t kRowOffsetMask = 0x1fff;
constexpr std::uint16_t kRowDeleted = 0x8000;
constexpr std::uint16_t kRowOverflow = 0x4000; // the row holds a pointer to where it moved
constexpr std::size_t kOverflowPointerSize = 4; // row number (1 byte), then page (3 bytes)

// Table definition: one entry per physical index before the columns.
constexpr std::size_t kTdefRealIndexEntrySize = 12;

// Column block fields that only decimals and text use.
constexpr std::size_t kColPrecision = 11;
constexpr std::size_t kColScale = 12;

// Catalogue (MSysObjects) rows.
constexpr std::int16_t kObjectTable = 1;
constexpr std::uint32_t kObjectSystemFlags = 0x80000002; // hidden or system: no user table
constexpr std::uint32_t kObjectIdPageMask = 0x00FFFFFF;  // the table's definition page

// Long value header inside a row: length and flags, then a row pointer.
constexpr std::uint32_t kLongValueInlineFlag = 0x80000000;
constexpr std::uint32_t kLongValueSingleFlag = 0x40000000;
constexpr std::uint32_t kLongValueLengthMask = 0x3FFFFFFF;
constexpr std::size_t kLongValuePointer = 4;

// Column type codes the reader knows beyond the writer's.
constexpr std::uint8_t kTypeComplex = 0x12; // attachment, multi-value: a 4-byte reference
constexpr std::uint8_t kTypeBigInt = 0x13;  // Access 2016 Large Number

} // namespace jet::reader::format
