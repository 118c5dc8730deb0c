#pragma once

#include "platform/jet/JetError.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace jet::reader {

[[noreturn]] inline void damaged(const std::string &file, const std::string &what) {
    throw JetError(file, "The file is damaged: " + what);
}

// A stretch of the file with every read checked against its end. `what` names the
// stretch in messages ("the definition of table Son"); `file` must outlive this.
class Bytes {
public:
    Bytes(std::span<const std::uint8_t> bytes, const std::string &file, std::string what)
        : bytes_(bytes), file_(file), what_(std::move(what)) {}

    std::size_t size() const { return bytes_.size(); }
    std::span<const std::uint8_t> all() const { return bytes_; }

    std::uint8_t u8(std::size_t at) const { return take(at, 1)[0]; }
    std::uint16_t u16(std::size_t at) const {
        const auto b = take(at, 2);
        return static_cast<std::uint16_t>(b[0] | b[1] << 8);
    }
    std::uint32_t u24(std::size_t at) const {
        const auto b = take(at, 3);
        return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
               static_cast<std::uint32_t>(b[2]) << 16;
    }
    std::uint32_t u32(std::size_t at) const {
        const auto b = take(at, 4);
        return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
               static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    std::span<const std::uint8_t> take(std::size_t at, std::size_t n) const {
        if (at > bytes_.size() || n > bytes_.size() - at)
            damaged(file_, what_ + " is cut short (" + std::to_string(n) + " bytes wanted at " + std::to_string(at) +
                               " of " + std::to_string(bytes_.size()) + ")");
        return bytes_.subspan(at, n);
    }

private:
    std::span<const std::uint8_t> bytes_;
    const std::string &file_;
    std::string what_;
};

} // namespace jet::reader
