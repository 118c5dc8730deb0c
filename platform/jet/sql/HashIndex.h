#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace jet::sql {

struct KeptTable;

// Group numbers by key hash, kept in one open-addressed array: a lookup is one
// probe into memory where a node-based map takes several, and a load makes one
// lookup per listing.
class GroupTable {
public:
    // The group of `key`, made `next` when the key is new; the flag says whether it was.
    std::pair<std::uint32_t, bool> tryEmplace(std::uint64_t key, std::uint32_t next) {
        if ((used_ + 1) * 2 > slots_.size())
            grow();
        Slot &slot = slots_[find(key)];
        if (slot.group != kEmpty)
            return {slot.group, false};
        slot = {key, next};
        ++used_;
        return {next, true};
    }
    const std::uint32_t *lookup(std::uint64_t key) const {
        if (slots_.empty())
            return nullptr;
        const Slot &slot = slots_[find(key)];
        return slot.group == kEmpty ? nullptr : &slot.group;
    }

private:
    static constexpr std::uint32_t kEmpty = UINT32_MAX;
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t group = kEmpty;
    };
    // The slot holding `key`, or the empty one where it would go (there always is one).
    // The start is the product's top bits (Fibonacci hashing): its middle bits, taken
    // before, depend on only part of the key, and long runs of probes came of it.
    std::size_t find(std::uint64_t key) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = (key * 0x9E3779B97F4A7C15ull) >> shift_;; i = (i + 1) & mask)
            if (slots_[i].group == kEmpty || slots_[i].key == key)
                return i;
    }
    void grow() {
        std::vector<Slot> old(std::max<std::size_t>(16, slots_.size() * 2));
        old.swap(slots_);
        shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots_.size()));
        for (const Slot &s : old)
            if (s.group != kEmpty)
                slots_[find(s.key)] = s;
    }
    unsigned shift_ = 60;
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// Rows of one hash key, in stored order. Keys are hashes of the folded texts, so
// a group may hold rows of colliding texts: callers compare before taking a row.
// Groups are numbered in the order of their first row, so a caller that asks for
// them in stored order (a load: the parents of each root in turn) finds the next
// group where the last one ended; only other questions go to the hash table, whose
// slot is one cache miss in a large table.
struct HashIndex {
    GroupTable groupOf;
    std::vector<std::uint64_t> groupKey;   // by group
    std::vector<std::uint32_t> groupStart; // one more than there are groups
    std::vector<std::uint32_t> rows;
    mutable std::uint32_t lastGroup = UINT32_MAX;

    // The group of `key`, or nullptr.
    const std::uint32_t *find(std::uint64_t key) const {
        const std::uint32_t next = lastGroup + 1; // wraps to 0 from none
        if (next < groupKey.size() && groupKey[next] == key) {
            lastGroup = next;
            return &lastGroup;
        }
        const std::uint32_t *group = groupOf.lookup(key);
        if (group)
            lastGroup = *group;
        return group;
    }
};

// Hashes one more key into `h`.
std::uint64_t combine(std::uint64_t h, std::uint64_t k);

// The index of `table` on `columns` (text columns; a row with a null in one is in no group).
std::unique_ptr<HashIndex> buildIndex(const KeptTable &table, const std::vector<int> &columns);

} // namespace jet::sql
