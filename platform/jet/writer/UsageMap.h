#pragma once

#include "PageFile.h"

#include <cstdint>
#include <vector>

namespace jet::writer {

// The bytes of a usage-map row: which pages belong to a table or column.
// Inline (type 0: start page, then one bit a page) when the pages fit the row's range;
// otherwise a reference map (type 1: pointers to 0x05 pages holding the bits), whose
// pages are allocated and written here.
class UsageMap {
public:
    // `pages` ascending. `rowSize` includes the type byte.
    static std::vector<std::uint8_t> encode(const std::vector<std::uint32_t> &pages, std::size_t rowSize, PageFile &file);

    // The database's map of free pages (page 1, row 0). Jet sets a bit for a free page
    // and takes every page outside the map's range as free, so a new file, whose pages
    // are all in use, gets a map covering the whole file with no bit set: inline when
    // the row fits a page, otherwise a reference map whose zeroed 0x05 pages are added
    // here (and are themselves covered).
    static std::vector<std::uint8_t> encodeGlobal(PageFile &file);

    // A map that marks no page.
    static std::vector<std::uint8_t> empty(std::size_t rowSize);

    static std::size_t inlineCapacity(std::size_t rowSize);
};

} // namespace jet::writer
