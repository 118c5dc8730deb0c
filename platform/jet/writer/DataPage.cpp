#include "DataPage.h"

#include "ByteWriter.h"

#include <algorithm>
#include <cstring>

namespace jet::writer {

using namespace format::jet4;

void DataPage::clear() {
    page_.fill(0);
    rows_ = 0;
    rowsStart_ = kPageSize;
    writeHeader();
}

void DataPage::writeHeader() {
    DataPageHeader{kPageData, static_cast<std::uint16_t>(freeSpace()), owner_, static_cast<std::uint16_t>(rows_)}
        .encode(kJet4, page_);
}

bool DataPage::hasRoomFor(std::size_t rowLength) const {
    return rows_ < kMaxRowsPerPage && rowLength + kRowOffsetSize <= freeSpace();
}

std::uint8_t DataPage::addRow(std::span<const std::uint8_t> row) {
    rowsStart_ -= row.size();
    std::copy(row.begin(), row.end(), page_.begin() + static_cast<std::ptrdiff_t>(rowsStart_));
    encodeRowOffset(kJet4, page_, static_cast<unsigned>(rows_), static_cast<std::uint16_t>(rowsStart_));
    const auto number = static_cast<std::uint8_t>(rows_);
    ++rows_;
    writeHeader();
    return number;
}

} // namespace jet::writer
