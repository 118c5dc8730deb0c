#pragma once

#include "platform/jet/format/Format.h"

#include <array>
#include <cstdint>
#include <span>

namespace jet::writer {

// One data page being filled: rows from the page end downward, their offsets after
// the header. Used for table rows, long values ("LVAL" pages) and usage-map rows.
class DataPage {
public:
    explicit DataPage(std::uint32_t owner) : owner_(owner) { clear(); }

    void clear();
    bool empty() const { return rows_ == 0; }
    std::size_t rowCount() const { return rows_; }
    bool hasRoomFor(std::size_t rowLength) const;
    // Places a row; the caller checked hasRoomFor(). Returns its row number.
    std::uint8_t addRow(std::span<const std::uint8_t> row);
    std::span<const std::uint8_t> bytes() const { return page_; }

    // Room for one row on an otherwise empty page.
    static constexpr std::size_t kMaxRowLength =
        format::jet4::kPageSize - format::jet4::kDataHeaderSize - format::jet4::kRowOffsetSize;

private:
    void writeHeader();
    std::size_t freeSpace() const { return rowsStart_ - format::jet4::kDataHeaderSize - rows_ * format::jet4::kRowOffsetSize; }

    std::array<std::uint8_t, format::jet4::kPageSize> page_{};
    std::uint32_t owner_;
    std::size_t rows_ = 0;
    std::size_t rowsStart_ = format::jet4::kPageSize;
};

} // namespace jet::writer
