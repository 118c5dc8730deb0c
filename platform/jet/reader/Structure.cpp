#include "Structure.h"

#include "platform/jet/JetError.h"

#include <functional>
#include <unordered_set>
#include <vector>

namespace jet::reader {

namespace {

constexpr std::uint16_t kOffsetMask = 0x1fff; // the high bits of a row offset are flags
constexpr std::size_t kNextDefinitionOffset = 4;
constexpr std::size_t kOwnerOffset = 4; // data and index pages: the table definition they belong to
constexpr std::uint32_t kLongValueOwner = 0x4C41564C; // "LVAL"
constexpr std::uint8_t kIndexNodePage = 0x03;
constexpr std::uint8_t kIndexLeafPage = 0x04;

std::uint16_t get16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

[[noreturn]] void damaged(const std::string &file, const std::string &why) {
    throw JetError(file, "The file is damaged: " + why);
}

using PageVisitor = std::function<void(std::uint32_t)>;

// Every page a bitmap marks, counted from `first`, must exist; `visit` sees each.
void checkBitmap(const PageSource &pages, std::span<const std::uint8_t> bits, std::uint64_t first,
                 const std::string &what, const PageVisitor &visit) {
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (!bits[i])
            continue;
        for (int bit = 0; bit < 8; ++bit) {
            if (!(bits[i] & (1u << bit)))
                continue;
            const std::uint64_t page = first + i * 8 + static_cast<unsigned>(bit);
            if (page >= pages.pageCount())
                throw JetError(pages.file(), "The file is truncated: " + what + " names page " +
                                                 std::to_string(page) + ", beyond its " +
                                                 std::to_string(pages.pageCount()) + " pages");
            if (visit)
                visit(static_cast<std::uint32_t>(page));
        }
    }
}

// A map row is addressed like a long value: page in the upper three bytes, row in the lowest.
std::vector<std::uint8_t> mapRow(const PageSource &pages, const Layout &layout, std::uint32_t pointer,
                                 const std::string &what) {
    const std::uint32_t page = pointer >> 8;
    if (page == 0 || page >= pages.pageCount())
        throw JetError(pages.file(), "The file is truncated: " + what + " lies on page " + std::to_string(page) +
                                         ", beyond its " + std::to_string(pages.pageCount()) + " pages");
    const auto bytes = pages.page(page);
    if (bytes[0] != kDataPage)
        damaged(pages.file(), what + " points to page " + std::to_string(page) + ", which is no data page");
    const auto row = rowOnPage(bytes, layout, pointer & 0xff, page, pages.file());
    return {row.begin(), row.end()};
}

} // namespace

Layout Layout::forVersion(std::uint32_t version) {
    if (version == 0)
        return Layout{2048, 0x08, 35, 39};
    return Layout{};
}

void checkFileSize(std::uint64_t size, std::size_t pageSize, const std::string &file) {
    if (size == 0)
        throw JetError(file, "The file is empty");
    if (size % pageSize != 0)
        throw JetError(file, "The file is truncated: " + std::to_string(size) + " bytes is no whole number of " +
                                 std::to_string(pageSize) + "-byte pages");
    if (size / pageSize <= kCatalogueDefinitionPage)
        throw JetError(file, "The file is truncated: it has " + std::to_string(size / pageSize) +
                                 " pages and ends before the catalogue's definition on page " +
                                 std::to_string(kCatalogueDefinitionPage));
}

std::span<const std::uint8_t> rowOnPage(std::span<const std::uint8_t> pageBytes, const Layout &layout,
                                        unsigned row, std::uint32_t page, const std::string &file) {
    const std::size_t rco = layout.rowCountOffset;
    const std::size_t count = get16(pageBytes, rco);
    const std::size_t tableEnd = rco + 2 + 2 * count;
    const std::string where = "row " + std::to_string(row) + " of page " + std::to_string(page);
    if (row >= count || tableEnd > pageBytes.size())
        damaged(file, where + " does not exist");
    const std::size_t start = get16(pageBytes, rco + 2 + 2 * row) & kOffsetMask;
    const std::size_t end = row == 0 ? pageBytes.size() : get16(pageBytes, rco + 2 * row) & kOffsetMask;
    if (start < tableEnd || start > end || end > pageBytes.size())
        damaged(file, where + " lies outside its page");
    return pageBytes.subspan(start, end - start);
}

namespace {

void walkUsageMap(const PageSource &pages, std::span<const std::uint8_t> map, const std::string &what,
                  const PageVisitor &visit) {
    if (map.empty())
        damaged(pages.file(), what + " is empty");
    switch (map[0]) {
    case 0: // inline: first page number, then one bit a page
        if (map.size() < 5)
            damaged(pages.file(), what + " is too short");
        checkBitmap(pages, map.subspan(5), get32(map, 1), what, visit);
        return;
    case 1: { // a list of bitmap pages, each covering the pages its size allows
        const std::uint64_t perMapPage = (pages.pageSize() - 4) * 8;
        for (std::size_t i = 0; 1 + 4 * i + 4 <= map.size(); ++i) {
            const std::uint32_t mapPage = get32(map, 1 + 4 * i);
            if (mapPage == 0)
                continue;
            if (mapPage >= pages.pageCount())
                throw JetError(pages.file(), "The file is truncated: " + what + " names map page " +
                                                 std::to_string(mapPage) + ", beyond its " +
                                                 std::to_string(pages.pageCount()) + " pages");
            const auto bytes = pages.page(mapPage);
            if (bytes[0] != kUsageBitmapPage)
                damaged(pages.file(), what + " names page " + std::to_string(mapPage) + ", which is no map page");
            // A copy: the visitor reads pages, which replaces the bytes `page` returned.
            const std::vector<std::uint8_t> bits(bytes.begin() + 4, bytes.end());
            checkBitmap(pages, bits, i * perMapPage, what, visit);
        }
        return;
    }
    default:
        damaged(pages.file(), what + " has the unknown type " + std::to_string(map[0]));
    }
}

} // namespace

void checkUsageMap(const PageSource &pages, std::span<const std::uint8_t> map, const std::string &what) {
    walkUsageMap(pages, map, what, nullptr);
}

void checkLongValueChain(const PageSource &pages, const Layout &layout, std::span<const std::uint8_t> field,
                         const std::string &what) {
    constexpr std::size_t kHeader = 12;
    constexpr std::uint32_t kFlags = 0xF0000000u; // inline, single row and unknown kinds have no chain
    if (field.size() < kHeader || (get32(field, 0) & kFlags) != 0)
        return;
    std::unordered_set<std::uint32_t> seen;
    for (std::uint32_t pointer = get32(field, 4); pointer != 0;) {
        if (!seen.insert(pointer).second)
            damaged(pages.file(), what + " is a chain of long value rows that loops");
        const std::uint32_t page = pointer >> 8;
        if (page == 0 || page >= pages.pageCount())
            return;
        std::span<const std::uint8_t> row;
        try {
            row = rowOnPage(pages.page(page), layout, pointer & 0xff, page, pages.file());
        } catch (const JetError &) {
            return; // libmdb stops at a row it cannot find
        }
        if (row.size() < 4)
            return;
        pointer = get32(row, 0);
    }
}

void checkTableDefinition(const PageSource &pages, const Layout &layout, std::uint32_t definitionPage,
                          const std::string &table) {
    const std::string what = "the definition of table " + table;
    std::uint32_t page = definitionPage;
    std::uint32_t usagePointer = 0, freePointer = 0;
    // A chain longer than the file has pages loops.
    for (std::uint32_t steps = 0; page != 0; ++steps) {
        if (steps >= pages.pageCount())
            damaged(pages.file(), what + " loops over its pages");
        if (page >= pages.pageCount())
            throw JetError(pages.file(), "The file is truncated: " + what +
                                             (page == definitionPage ? " is on page " : " continues on page ") +
                                             std::to_string(page) + ", beyond its " +
                                             std::to_string(pages.pageCount()) + " pages");
        const auto bytes = pages.page(page);
        if (bytes[0] != kTableDefinitionPage)
            damaged(pages.file(), what + " expected on page " + std::to_string(page) + " is not there");
        if (page == definitionPage) {
            usagePointer = get32(bytes, layout.usageMapOffset);
            freePointer = get32(bytes, layout.freeMapOffset);
        }
        page = get32(bytes, kNextDefinitionOffset);
    }
    checkUsageMap(pages, mapRow(pages, layout, usagePointer, "the usage map of table " + table),
                  "the usage map of table " + table);
    // libmdb reads the free-space map's page too, though nothing of ours uses the map.
    if ((freePointer >> 8) >= pages.pageCount())
        throw JetError(pages.file(), "The file is truncated: the free-space map of table " + table +
                                         " lies on page " + std::to_string(freePointer >> 8) + ", beyond its " +
                                         std::to_string(pages.pageCount()) + " pages");
}

void checkTablePages(const PageSource &pages, const Layout &layout, std::uint32_t definitionPage,
                     const std::string &table) {
    const std::string what = "the usage map of table " + table;
    const auto definition = pages.page(definitionPage);
    if (definition[0] != kTableDefinitionPage)
        damaged(pages.file(), "the definition of table " + table + " expected on page " +
                                  std::to_string(definitionPage) + " is not there");
    const std::uint32_t usagePointer = get32(definition, layout.usageMapOffset);
    walkUsageMap(pages, mapRow(pages, layout, usagePointer, what), what, [&](std::uint32_t page) {
        const auto bytes = pages.page(page);
        const std::uint32_t owner = get32(bytes, kOwnerOffset);
        const bool ours = owner == definitionPage;
        if (bytes[0] == kDataPage && ours) {
            const std::size_t rows = get16(bytes, layout.rowCountOffset);
            for (unsigned row = 0; row < rows; ++row)
                rowOnPage(bytes, layout, row, page, pages.file());
        } else if (!(bytes[0] == kDataPage && owner == kLongValueOwner) &&
                   !((bytes[0] == kIndexNodePage || bytes[0] == kIndexLeafPage) && ours)) {
            damaged(pages.file(), what + " names page " + std::to_string(page) + ", which is no page of the table");
        }
    });
}

} // namespace jet::reader
