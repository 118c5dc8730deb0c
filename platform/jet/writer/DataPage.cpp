#include "DataPage.h"

#include "ByteWriter.h"

#include <algorithm>
#include <cstring>

namespace jet::writer {

using namespace layout;

void DataPage::clear() {
    page_.fill(0);
    rows_ = 0;
    rowsStart_ = kPageSize;
    page_[0] = kPageData;
    page_[1] = kPageMarker;
    put16(page_.data() + kDataFreeSpace, static_cast<std::uint16_t>(freeSpace()));
    put32(page_.data() + kDataOwner, owner_);
}

bool DataPage::hasRoomFor(std::size_t rowLength) const {
    return rows_ < kMaxRowsPerPage && rowLength + kRowOffsetSize <= freeSpace();
}

std::uint8_t DataPage::addRow(std::span<const std::uint8_t> row) {
    rowsStart_ -= row.size();
    std::copy(row.begin(), row.end(), page_.begin() + static_cast<std::ptrdiff_t>(rowsStart_));
    put16(page_.data() + kDataRowOffsets + rows_ * kRowOffsetSize, static_cast<std::uint16_t>(rowsStart_));
    const auto number = static_cast<std::uint8_t>(rows_);
    ++rows_;
    put16(page_.data() + kDataRowCount, static_cast<std::uint16_t>(rows_));
    put16(page_.data() + kDataFreeSpace, static_cast<std::uint16_t>(freeSpace()));
    return number;
}

} // namespace jet::writer
