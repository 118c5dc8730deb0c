#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzzing {

// The fuzz input as a file: JetFile opens paths. A memfd keeps it off
// the disk; /proc/self/fd/N reopens it as an ordinary file.
class MemFile {
public:
    MemFile(const std::uint8_t *data, std::size_t size) {
        fd_ = ::memfd_create("orvalin-fuzz", MFD_CLOEXEC);
        if (fd_ < 0)
            __builtin_trap();
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd_, data + done, size - done);
            if (n <= 0)
                __builtin_trap();
            done += static_cast<std::size_t>(n);
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemFile() { ::close(fd_); }
    MemFile(const MemFile &) = delete;
    MemFile &operator=(const MemFile &) = delete;
    const std::string &path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

} // namespace fuzzing
