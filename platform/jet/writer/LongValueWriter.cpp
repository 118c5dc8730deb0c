#include "LongValueWriter.h"

#include "ByteWriter.h"

#include <algorithm>

namespace jet::writer {

using namespace format::jet4;

void LongValueWriter::appendField(std::span<const std::uint8_t> data, std::vector<std::uint8_t> &row) {
    const std::size_t at = row.size();
    row.resize(at + kLongValueHeaderSize, 0);
    std::uint8_t *header = row.data() + at;
    encodeFixed24(header, static_cast<std::uint32_t>(data.size()));

    if (data.size() <= kMaxInlineLongValue) {
        header[3] = kLongValueInline;
        row.insert(row.end(), data.begin(), data.end());
        return;
    }
    if (data.size() <= kMaxLongValueRowSize) {
        const std::uint32_t pointer = stream_.add(data);
        header = row.data() + at;
        header[3] = kLongValueSingle;
        encodeFixed32(header + 4, pointer);
        return;
    }
    // A chain: each row starts with the pointer to the next. Placing the last piece
    // first means every row knows its successor when it is written.
    constexpr std::size_t kPiece = kMaxLongValueRowSize - kLongValueNextPointerSize;
    const std::size_t pieces = (data.size() + kPiece - 1) / kPiece;
    std::uint32_t next = 0;
    for (std::size_t i = pieces; i-- > 0;) {
        const std::size_t begin = i * kPiece;
        const std::size_t length = std::min(kPiece, data.size() - begin);
        chunk_.resize(kLongValueNextPointerSize + length);
        encodeFixed32(chunk_.data(), next);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(begin), length, chunk_.begin() + kLongValueNextPointerSize);
        next = stream_.add(chunk_);
    }
    header = row.data() + at;
    header[3] = kLongValueChained;
    encodeFixed32(header + 4, next);
}

} // namespace jet::writer
