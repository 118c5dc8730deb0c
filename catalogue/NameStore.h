#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Names kept once, end to end in one buffer, numbered from 0 in the order
// added: a catalogue of a million sons holds its names in a few megabytes
// instead of a string object each.
class NameStore {
public:
    using Number = std::uint32_t;

    // The new name's number.
    Number add(std::string_view name);
    std::string_view name(Number number) const {
        const std::uint32_t begin = number == 0 ? 0 : ends_[number - 1];
        return std::string_view(bytes_).substr(begin, ends_[number] - begin);
    }
    std::size_t size() const { return ends_.size(); }
    // Bytes of all names together.
    std::size_t length() const { return bytes_.size(); }
    std::size_t bytes() const { return bytes_.capacity() + ends_.capacity() * sizeof(std::uint32_t); }

private:
    std::string bytes_;
    std::vector<std::uint32_t> ends_;
};
