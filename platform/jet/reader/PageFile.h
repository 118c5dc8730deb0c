#pragma once

#include "PageSource.h"

#include <memory>
#include <sys/stat.h>
#include <unordered_map>

namespace jet::reader {

// A Jet file opened read-only (O_RDONLY). Each page is read once, when first asked
// for, and kept: memory grows with the pages read, never past the file's size, and
// a page reads the same however often it is asked for. Pages of a file with a
// database key are decoded as they are read.
class PageFile : public PageSource {
public:
    // Takes `fd`. `opened` is the file's state when it was opened; pages past its size are refused.
    PageFile(int fd, std::string file, std::size_t pageSize, const struct stat &opened, std::uint32_t databaseKey);
    ~PageFile() override;
    PageFile(const PageFile &) = delete;
    PageFile &operator=(const PageFile &) = delete;

    const std::string &file() const override { return file_; }
    std::size_t pageSize() const override { return pageSize_; }
    std::uint32_t pageCount() const override { return pageCount_; }
    std::span<const std::uint8_t> page(std::uint32_t page) const override;

    // Throws JetError when the file on disk is no longer the one opened (another
    // program wrote it): pages read before and after could not be put together.
    void checkUnchanged() const;

private:
    int fd_;
    std::string file_;
    std::size_t pageSize_;
    std::uint32_t pageCount_;
    std::uint32_t databaseKey_;
    struct stat opened_;
    mutable std::unordered_map<std::uint32_t, std::unique_ptr<std::uint8_t[]>> pages_;
};

} // namespace jet::reader
