#pragma once

#include "PageStream.h"

#include <cstdint>
#include <span>
#include <vector>

namespace jet::writer {

// Stores the values of one memo/OLE column: short ones inside the row, the rest on
// "LVAL" pages, in one row when they fit and as a chain of rows otherwise.
class LongValueWriter {
public:
    explicit LongValueWriter(PageFile &file) : stream_(file, format::jet4::kLvalTag) {}

    // Appends the row's field for `data`: the 12-byte header, and the data when inline.
    void appendField(std::span<const std::uint8_t> data, std::vector<std::uint8_t> &row);
    void finish() { stream_.finish(); }
    const std::vector<std::uint32_t> &pages() const { return stream_.pages(); }

private:
    PageStream stream_;
    std::vector<std::uint8_t> chunk_;
};

} // namespace jet::writer
