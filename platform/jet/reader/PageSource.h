#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace jet::reader {

// Whole pages of one Jet file, by number. The structure checks read through this
// so that they can be tried on pages made in memory.
class PageSource {
public:
    virtual ~PageSource() = default;
    virtual const std::string &file() const = 0;
    virtual std::size_t pageSize() const = 0;
    virtual std::uint32_t pageCount() const = 0;
    // The page's bytes, valid until the next call. Throws JetError when `page`
    // lies outside the file.
    virtual std::span<const std::uint8_t> page(std::uint32_t page) const = 0;
};

} // namespace jet::reader
