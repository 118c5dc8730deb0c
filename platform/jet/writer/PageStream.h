#pragma once

#include "DataPage.h"
#include "PageFile.h"

#include <cstdint>
#include <span>
#include <vector>

namespace jet::writer {

// Places rows of one owner (a table's data, or one column's long values) on as many
// data pages as they need, taking page numbers from the file as pages open.
class PageStream {
public:
    PageStream(PageFile &file, std::uint32_t owner) : file_(file), page_(owner) {}

    // Returns the row's page/row pointer.
    std::uint32_t add(std::span<const std::uint8_t> row);
    // Writes the page still open.
    void finish();
    // Pages written for this owner, ascending.
    const std::vector<std::uint32_t> &pages() const { return pages_; }

private:
    PageFile &file_;
    DataPage page_;
    std::uint32_t pageNumber_ = 0;
    bool open_ = false;
    std::vector<std::uint32_t> pages_;
};

} // namespace jet::writer
