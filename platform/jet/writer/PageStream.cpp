#include "PageStream.h"

namespace jet::writer {

std::uint32_t PageStream::add(std::span<const std::uint8_t> row) {
    if (open_ && !page_.hasRoomFor(row.size()))
        finish();
    if (!open_) {
        pageNumber_ = file_.allocate();
        pages_.push_back(pageNumber_);
        open_ = true;
    }
    const std::uint8_t number = page_.addRow(row);
    return format::jet4::rowPointer(pageNumber_, number);
}

void PageStream::finish() {
    if (!open_)
        return;
    file_.write(pageNumber_, page_.bytes());
    page_.clear();
    open_ = false;
}

} // namespace jet::writer
