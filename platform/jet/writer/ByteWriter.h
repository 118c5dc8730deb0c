#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace jet::writer {

// Little-endian stores that never depend on the machine's byte order.
inline void put8(std::uint8_t *p, std::uint8_t v) { p[0] = v; }

inline void put16(std::uint8_t *p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void put24(std::uint8_t *p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
}

inline void put32(std::uint8_t *p, std::uint32_t v) {
    put16(p, static_cast<std::uint16_t>(v));
    put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

inline void put64(std::uint8_t *p, std::uint64_t v) {
    put32(p, static_cast<std::uint32_t>(v));
    put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

inline void putDouble(std::uint8_t *p, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put64(p, bits);
}

inline void putFloat(std::uint8_t *p, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put32(p, bits);
}

// Appends little-endian fields to a growing buffer.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t> &out) : out_(out) {}

    std::size_t size() const { return out_.size(); }
    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) { put16(grow(2), v); }
    void u24(std::uint32_t v) { put24(grow(3), v); }
    void u32(std::uint32_t v) { put32(grow(4), v); }
    void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
    void bytes(const std::uint8_t *p, std::size_t n) { out_.insert(out_.end(), p, p + n); }
    template <typename Range> void bytes(const Range &r) { out_.insert(out_.end(), r.begin(), r.end()); }
    // Overwrites a field already written, e.g. a length known only at the end.
    void patch16(std::size_t at, std::uint16_t v) { put16(out_.data() + at, v); }
    void patch32(std::size_t at, std::uint32_t v) { put32(out_.data() + at, v); }

private:
    std::uint8_t *grow(std::size_t n) {
        out_.resize(out_.size() + n);
        return out_.data() + out_.size() - n;
    }
    std::vector<std::uint8_t> &out_;
};

} // namespace jet::writer
