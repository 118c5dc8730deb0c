#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace jet::reader {

// Whole pages of one Jet file, by number. The reader reads through this so that it
// can be tried on pages made in memory.
class PageSource {
public:
    virtual ~PageSource() = default;
    virtual const std::string &file() const = 0;
    virtual std::size_t pageSize() const = 0;
    virtual std::uint32_t pageCount() const = 0;
    // The page's bytes, valid as long as the source. Throws JetError when `page`
    // lies outside the file.
    virtual std::span<const std::uint8_t> page(std::uint32_t page) const = 0;
};

// Checks that a file of `size` bytes can hold a Jet database of `pageSize` pages:
// not empty, whole pages, at least up to the catalogue's definition. Throws JetError.
void checkFileSize(std::uint64_t size, std::size_t pageSize, const std::string &file);

// The bytes of row `row` on a data page, flags in its offset masked off. Throws
// JetError naming `page` when the row table or the row lies outside the page.
std::span<const std::uint8_t> rowOnPage(const PageSource &pages, std::uint32_t page, unsigned row);

} // namespace jet::reader
