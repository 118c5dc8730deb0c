#pragma once

#include "platform/jet/format/Format.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace jet::reader {

using format::ByteView;
using format::damaged;
using format::JetFormat;

// Whole pages of one Jet file, by number. The reader reads through this so that it
// can be tried on pages made in memory.
class PageSource {
public:
    virtual ~PageSource() = default;
    virtual const std::string &file() const = 0;
    // The file's version: page size and where each structure keeps its fields.
    virtual const JetFormat &format() const = 0;
    virtual std::uint32_t pageCount() const = 0;
    // The page's bytes, valid as long as the source. Throws JetError when `page`
    // lies outside the file.
    virtual std::span<const std::uint8_t> page(std::uint32_t page) const = 0;

    // The code page of Jet 3 text (page 0 names it); Jet 4 text is Unicode.
    virtual std::uint16_t codePage() const { return 1252; }

    std::size_t pageSize() const { return format().pageSize; }
};

// Checks that a file of `size` bytes can hold a Jet database of `pageSize` pages:
// not empty, whole pages, at least up to the catalogue's definition. Throws JetError.
void checkFileSize(std::uint64_t size, std::size_t pageSize, const std::string &file);

// The bytes of row `row` on a data page, flags in its offset masked off. Throws
// JetError naming `page` when the row table or the row lies outside the page.
std::span<const std::uint8_t> rowOnPage(const PageSource &pages, std::uint32_t page, unsigned row);

} // namespace jet::reader
