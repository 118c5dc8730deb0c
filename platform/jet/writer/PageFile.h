#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace jet::writer {

// The file being written: a temporary beside the target, pages written by number,
// renamed into place by commit(). Destroying it without a commit removes the temporary,
// so a failed write never touches an existing file.
class PageFile {
public:
    explicit PageFile(std::string target);
    ~PageFile();
    PageFile(const PageFile &) = delete;
    PageFile &operator=(const PageFile &) = delete;

    const std::string &target() const { return target_; }
    const std::string &temporaryPath() const { return temporary_; }

    // Reserves the next page number; its bytes come later through write().
    std::uint32_t allocate();
    std::uint32_t pageCount() const { return static_cast<std::uint32_t>(written_.size()); }

    void write(std::uint32_t page, std::span<const std::uint8_t> bytes);

    // Checks that every reserved page was written, syncs and renames into place.
    void commit();

private:
    [[noreturn]] void fail(const std::string &what, int error) const;

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool committed_ = false;
    std::vector<bool> written_;
};

} // namespace jet::writer
