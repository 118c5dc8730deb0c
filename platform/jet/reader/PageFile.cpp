#include "PageFile.h"

#include "platform/jet/JetError.h"
#include "platform/jet/Rc4.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace jet::reader {

PageFile::PageFile(int fd, std::string file, const JetFormat &format, const struct stat &opened, std::uint32_t databaseKey,
                   std::uint16_t codePage)
    : fd_(fd), file_(std::move(file)), format_(format), pageSize_(format.pageSize),
      pageCount_(static_cast<std::uint32_t>(
          std::min<std::uint64_t>(static_cast<std::uint64_t>(opened.st_size) / format.pageSize, UINT32_MAX))),
      databaseKey_(databaseKey), codePage_(codePage), opened_(opened) {
    if (static_cast<std::uint64_t>(opened.st_size) > kWholeFileBytes)
        return;
    // Another program writing the file meanwhile makes us read it again, then give up.
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        struct stat before {}, after {};
        if (::fstat(fd_, &before) != 0)
            throw JetError(file_, std::string("Cannot read the file: ") + std::strerror(errno));
        if (before.st_size != opened.st_size)
            break;
        Image image(static_cast<std::size_t>(before.st_size));
        std::size_t done = 0;
        while (done < image.size()) {
            const ssize_t n = ::pread(fd_, image.data() + done, image.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) // the system's reason, not a guess that the file changed
                throw JetError(file_, std::string("Cannot read the file: ") + std::strerror(errno));
            if (n == 0)
                break; // shorter than it was a moment ago: read it again
            done += static_cast<std::size_t>(n);
        }
        if (::fstat(fd_, &after) != 0)
            throw JetError(file_, std::string("Cannot read the file: ") + std::strerror(errno));
        if (done == image.size() && after.st_size == before.st_size && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
            after.st_mtim.tv_nsec == before.st_mtim.tv_nsec) {
            whole_ = std::move(image);
            opened_ = after;
            break;
        }
    }
    if (whole_.empty() && pageCount_ > 0)
        throw JetError(file_, "The file kept changing while it was read; another program is writing it");
    for (std::uint32_t p = 1; databaseKey_ != 0 && p < pageCount_; ++p)
        decode(whole_.bytes().subspan(std::size_t{p} * pageSize_, pageSize_), p);
}

void PageFile::decode(std::span<std::uint8_t> page, std::uint32_t number) const {
    // Pages of an encoded Jet 4 file: RC4 keyed by (database key ^ page number).
    const std::uint32_t k = databaseKey_ ^ number;
    const std::array<std::uint8_t, 4> key = {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8),
                                             static_cast<std::uint8_t>(k >> 16), static_cast<std::uint8_t>(k >> 24)};
    rc4(page, key);
}

PageFile::~PageFile() { ::close(fd_); }

PageFile::Image::Image(std::size_t size) : size_(size) {
    if (size == 0)
        return;
    void *p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    ::madvise(p, size, MADV_HUGEPAGE); // advice only: without it the pages are small
    data_ = static_cast<std::uint8_t *>(p);
}

PageFile::Image::~Image() {
    if (data_)
        ::munmap(data_, size_);
}

PageFile::Image::Image(Image &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageFile::Image &PageFile::Image::operator=(Image &&other) noexcept {
    if (this != &other) {
        if (data_)
            ::munmap(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

std::span<const std::uint8_t> PageFile::page(std::uint32_t page) const {
    if (page >= pageCount_)
        throw JetError(file_, "The file is truncated or damaged: page " + std::to_string(page) + " lies beyond its " +
                                  std::to_string(pageCount_) + " pages");
    if (!whole_.empty())
        return std::span<const std::uint8_t>(whole_.bytes()).subspan(std::size_t{page} * pageSize_, pageSize_);
    auto &slot = pages_[page];
    if (slot)
        return {slot.get(), pageSize_};
    auto buffer = std::make_unique<std::uint8_t[]>(pageSize_);
    const auto offset = static_cast<off_t>(page) * static_cast<off_t>(pageSize_);
    std::size_t done = 0;
    while (done < pageSize_) {
        const ssize_t n = ::pread(fd_, buffer.get() + done, pageSize_ - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw JetError(file_, "Cannot read page " + std::to_string(page) + ": " + std::strerror(errno));
        if (n == 0)
            throw JetError(file_, "The file was cut short while it was read: page " + std::to_string(page) +
                                      " ends early; another program is writing it");
        done += static_cast<std::size_t>(n);
    }
    if (page != 0 && databaseKey_ != 0)
        decode(std::span(buffer.get(), pageSize_), page);
    slot = std::move(buffer);
    return {slot.get(), pageSize_};
}

void PageFile::checkUnchanged() const {
    if (!whole_.empty())
        return; // read at once: one reading whatever happens on disk
    struct stat now {};
    if (::fstat(fd_, &now) != 0 || now.st_size != opened_.st_size || now.st_mtim.tv_sec != opened_.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != opened_.st_mtim.tv_nsec)
        throw JetError(file_, "The file changed while it was read; another program is writing it");
}

void checkFileSize(std::uint64_t size, std::size_t pageSize, const std::string &file) {
    using format::kCatalogueDefinitionPage;
    if (size == 0)
        throw JetError(file, "The file is empty");
    if (size % pageSize != 0)
        throw JetError(file, "The file is truncated: " + std::to_string(size) + " bytes is no whole number of " +
                                 std::to_string(pageSize) + "-byte pages");
    if (size / pageSize <= kCatalogueDefinitionPage)
        throw JetError(file, "The file is truncated: it has " + std::to_string(size / pageSize) +
                                 " pages and ends before the catalogue's definition on page " +
                                 std::to_string(kCatalogueDefinitionPage));
}

std::span<const std::uint8_t> rowOnPage(const PageSource &pages, std::uint32_t pageNo, unsigned row) {
    const JetFormat &f = pages.format();
    const auto page = pages.page(pageNo);
    const auto where = [&] { return "row " + std::to_string(row) + " of page " + std::to_string(pageNo); };
    const std::size_t rows = format::DataPageHeader::decode(f, page).rowCount;
    const std::size_t table = f.dataRowOffsets + format::kRowOffsetSize * rows;
    if (row >= rows || table > page.size())
        damaged(pages.file(), where() + " does not exist");
    const auto offset = [&](unsigned r) {
        return static_cast<std::size_t>(format::decodeRowOffset(f, page, r) & format::kRowOffsetMask);
    };
    const std::size_t start = offset(row);
    // Rows are stored from the end of the page down: each ends where the one before begins.
    const std::size_t end = row == 0 ? page.size() : offset(row - 1);
    if (start < table || start > end || end > page.size())
        damaged(pages.file(), where() + " lies outside its page");
    return page.subspan(start, end - start);
}

} // namespace jet::reader
