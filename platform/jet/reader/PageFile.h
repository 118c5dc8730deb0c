#pragma once

#include "PageSource.h"

#include <memory>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace jet::reader {

// A Jet file opened read-only (O_RDONLY). A file of up to kWholeFileBytes is read
// whole at once, its size and time the same before and after: one consistent
// reading, however the file changes later. A larger one is read page by page when
// first asked for, each page kept, and a change on disk meanwhile is an error.
// Either way memory stays within the file's size. Pages of a file with a database
// key are decoded as they are read.
class PageFile : public PageSource {
public:
    static constexpr std::uint64_t kWholeFileBytes = 256u << 20;

    // Takes `fd`. `opened` is the file's state when it was opened; pages past its size are refused.
    PageFile(int fd, std::string file, const JetFormat &format, const struct stat &opened, std::uint32_t databaseKey,
             std::uint16_t codePage = 1252);
    ~PageFile() override;
    PageFile(const PageFile &) = delete;
    PageFile &operator=(const PageFile &) = delete;

    const std::string &file() const override { return file_; }
    const JetFormat &format() const override { return format_; }
    std::uint16_t codePage() const override { return codePage_; }
    std::uint32_t pageCount() const override { return pageCount_; }
    std::span<const std::uint8_t> page(std::uint32_t page) const override;

    // Throws JetError when pages are read from disk as asked for and the file is no
    // longer the one opened (another program wrote it): pages read before and after
    // could not be put together. Judged by the bytes: when only the file's time moved,
    // the pages read so far are read again and compared.
    void checkUnchanged() const;

private:
    struct stat statNow() const;
    static bool sameTime(const struct stat &a, const struct stat &b);
    // Reads up to `n` bytes at `offset`; fewer only at the end of the file. Throws on a read error.
    std::size_t readAt(std::uint8_t *into, std::size_t n, std::uint64_t offset) const;
    void decode(std::span<std::uint8_t> page, std::uint32_t number) const;

    int fd_;
    std::string file_;
    const JetFormat &format_;
    std::size_t pageSize_;
    std::uint32_t pageCount_;
    std::uint32_t databaseKey_;
    std::uint16_t codePage_;
    mutable struct stat opened_;
    // The file, when read at once: anonymous memory read over directly (no zeroing
    // pass first), in huge pages where the system gives them, sparing a fault per 4 KB.
    class Image {
    public:
        Image() = default;
        explicit Image(std::size_t size);
        ~Image();
        Image(Image &&other) noexcept;
        Image &operator=(Image &&other) noexcept;
        std::uint8_t *data() const { return data_; }
        std::size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        std::span<std::uint8_t> bytes() const { return {data_, size_}; }

    private:
        std::uint8_t *data_ = nullptr;
        std::size_t size_ = 0;
    };
    Image whole_;
    mutable std::unordered_map<std::uint32_t, std::unique_ptr<std::uint8_t[]>> pages_;
};

} // namespace jet::reader
