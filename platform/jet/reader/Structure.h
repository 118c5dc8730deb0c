#pragma once

#include "PageSource.h"

#include <cstdint>
#include <span>
#include <string>

namespace jet::reader {

// Offsets that differ between Jet 3 and Jet 4 (and later) files, named as in HACKING.md.
struct Layout {
    std::size_t pageSize = 4096;
    std::size_t rowCountOffset = 0x0c;   // data page: number of rows, then their offsets
    std::size_t usageMapOffset = 55;     // table definition: row pointer of the usage map
    std::size_t freeMapOffset = 59;      // table definition: row pointer of the free-space map
    static Layout forVersion(std::uint32_t version);
};

inline constexpr std::uint8_t kDataPage = 0x01;
inline constexpr std::uint8_t kTableDefinitionPage = 0x02;
inline constexpr std::uint8_t kUsageBitmapPage = 0x05;
// The catalogue (MSysObjects) is always defined on page 2.
inline constexpr std::uint32_t kCatalogueDefinitionPage = 2;

// Checks that a file of `size` bytes can hold a Jet database of `pageSize` pages:
// not empty, whole pages, at least up to the catalogue's definition. Throws JetError.
void checkFileSize(std::uint64_t size, std::size_t pageSize, const std::string &file);

// The bytes of row `row` on a data page (flags in the offset masked off).
// Throws JetError naming `page` when the row table or the row is out of the page.
std::span<const std::uint8_t> rowOnPage(std::span<const std::uint8_t> pageBytes, const Layout &layout,
                                        unsigned row, std::uint32_t page, const std::string &file);

// Follows a table definition from `definitionPage` the way libmdb will: its chain of
// continuation pages, its usage and free-space maps, and every page those maps name.
// All must lie inside the file and be of the right page type; libmdb reads past the
// end with a message on stderr, or exits, where these throw JetError.
void checkTableDefinition(const PageSource &pages, const Layout &layout, std::uint32_t definitionPage,
                          const std::string &table);

// Checks every page the usage map of the table defined on `definitionPage` marks, as
// libmdb will fetch them: each must be a page of that table (data, index or long value),
// and each row on its data pages must lie inside the page. libmdb skips such pages
// and rows with a line on stderr, leaving rows out without an error.
void checkTablePages(const PageSource &pages, const Layout &layout, std::uint32_t definitionPage,
                     const std::string &table);

// Checks one usage map (as stored in its row): the map pages it names and every page
// it marks must lie inside the file. `what` names the map in messages.
void checkUsageMap(const PageSource &pages, std::span<const std::uint8_t> map, const std::string &what);

// Follows the chain of a long value field (its 12-byte header and what follows) the
// way libmdb's long value reader does: row to row by the pointer in each row's first
// four bytes until a zero. libmdb has no end for a chain that comes back on itself;
// this throws JetError naming `what` when one does. A chain that leaves the file or
// its rows simply ends, as it does for libmdb.
void checkLongValueChain(const PageSource &pages, const Layout &layout, std::span<const std::uint8_t> field,
                         const std::string &what);

} // namespace jet::reader
