#include "PageFile.h"

#include "platform/jet/JetError.h"
#include "platform/jet/Rc4.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace jet::reader {

PageFile::PageFile(int fd, std::string file, std::size_t pageSize, std::uint64_t size, std::uint32_t databaseKey)
    : fd_(fd), file_(std::move(file)), pageSize_(pageSize),
      pageCount_(static_cast<std::uint32_t>(std::min<std::uint64_t>(size / pageSize, UINT32_MAX))),
      databaseKey_(databaseKey), buffer_(pageSize) {}

PageFile::~PageFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::span<const std::uint8_t> PageFile::page(std::uint32_t page) const {
    if (page >= pageCount_)
        throw JetError(file_, "The file is truncated or damaged: page " + std::to_string(page) +
                                  " lies beyond its " + std::to_string(pageCount_) + " pages");
    if (cached_ == page)
        return buffer_;
    cached_ = -1;
    const auto offset = static_cast<off_t>(page) * static_cast<off_t>(pageSize_);
    std::size_t done = 0;
    while (done < pageSize_) {
        const ssize_t n = ::pread(fd_, buffer_.data() + done, pageSize_ - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw JetError(file_, "Cannot read page " + std::to_string(page) + ": " + std::strerror(errno));
        if (n == 0)
            throw JetError(file_, "The file is truncated: page " + std::to_string(page) + " ends early");
        done += static_cast<std::size_t>(n);
    }
    if (page != 0 && databaseKey_ != 0) {
        const std::uint32_t k = databaseKey_ ^ page;
        // Pages of an encoded file: RC4 keyed by (database key ^ page number), as libmdb reads them.
        const std::array<std::uint8_t, 4> key = {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8),
                                                 static_cast<std::uint8_t>(k >> 16), static_cast<std::uint8_t>(k >> 24)};
        rc4(buffer_, key);
    }
    cached_ = page;
    return buffer_;
}

} // namespace jet::reader
