#pragma once

#include "PageSource.h"

#include <vector>

namespace jet::reader {

// A Jet file opened read-only (O_RDONLY) for our own checked page reads, apart
// from libmdb's handle. Pages of a file with a database key are decoded as
// libmdb decodes them.
class PageFile : public PageSource {
public:
    // `size` is the file's length as measured before; pages past it are refused.
    PageFile(int fd, std::string file, std::size_t pageSize, std::uint64_t size, std::uint32_t databaseKey);
    ~PageFile() override;
    PageFile(const PageFile &) = delete;
    PageFile &operator=(const PageFile &) = delete;

    const std::string &file() const override { return file_; }
    std::size_t pageSize() const override { return pageSize_; }
    std::uint32_t pageCount() const override { return pageCount_; }
    std::span<const std::uint8_t> page(std::uint32_t page) const override;

private:
    int fd_;
    std::string file_;
    std::size_t pageSize_;
    std::uint32_t pageCount_;
    std::uint32_t databaseKey_;
    mutable std::vector<std::uint8_t> buffer_;
    mutable std::int64_t cached_ = -1;
};

} // namespace jet::reader
