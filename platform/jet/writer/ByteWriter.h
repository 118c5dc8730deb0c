#pragma once

#include "platform/jet/format/Coding.h"

#include <cstdint>
#include <vector>

namespace jet::writer {

// Appends little-endian fields to a growing buffer.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t> &out) : out_(out) {}

    std::size_t size() const { return out_.size(); }
    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) { format::encodeFixed16(grow(2), v); }
    void u24(std::uint32_t v) { format::encodeFixed24(grow(3), v); }
    void u32(std::uint32_t v) { format::encodeFixed32(grow(4), v); }
    void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
    void bytes(const std::uint8_t *p, std::size_t n) { out_.insert(out_.end(), p, p + n); }
    template <typename Range> void bytes(const Range &r) { out_.insert(out_.end(), r.begin(), r.end()); }
    // Overwrites a field already written, e.g. a length known only at the end.
    void patch16(std::size_t at, std::uint16_t v) { format::encodeFixed16(out_.data() + at, v); }
    void patch32(std::size_t at, std::uint32_t v) { format::encodeFixed32(out_.data() + at, v); }

private:
    std::uint8_t *grow(std::size_t n) {
        out_.resize(out_.size() + n);
        return out_.data() + out_.size() - n;
    }
    std::vector<std::uint8_t> &out_;
};

} // namespace jet::writer
