#include "HashIndex.h"

#include "KeptTable.h"
#include "TextKey.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

namespace jet::sql {

std::uint64_t combine(std::uint64_t h, std::uint64_t k) {
    return h ^ (k + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

std::unique_ptr<HashIndex> buildIndex(const KeptTable &table, const std::vector<int> &columns) {
    auto index = std::make_unique<HashIndex>();
    const std::uint32_t none = UINT32_MAX;
    std::vector<std::uint32_t> groupOfRow(table.rowCount(), none);
    std::vector<std::uint32_t> counts;
    std::string key;
    for (std::size_t r = 0; r < table.rowCount(); ++r) {
        // Rows of one group often lie together (a parent's sons): a row whose texts
        // are those of the row before, byte for byte, is in its group.
        if (r > 0 && groupOfRow[r - 1] != none &&
            std::all_of(columns.begin(), columns.end(), [&](int c) {
                const auto column = static_cast<std::size_t>(c);
                return !table.rows.isNull(r, column) && table.rows.text(r, column) == table.rows.text(r - 1, column);
            })) {
            ++counts[groupOfRow[r - 1]];
            groupOfRow[r] = groupOfRow[r - 1];
            continue;
        }
        std::uint64_t h = 0;
        bool hasNull = false;
        for (int c : columns) {
            const auto column = static_cast<std::size_t>(c);
            if (table.rows.isNull(r, column)) {
                hasNull = true; // a null equals nothing
                break;
            }
            TextKey::foldInto(table.rows.text(r, column), key);
            h = combine(h, std::hash<std::string_view>{}(key));
        }
        if (hasNull)
            continue;
        const auto [group, added] = index->groupOf.tryEmplace(h, static_cast<std::uint32_t>(counts.size()));
        if (added) {
            counts.push_back(0);
            index->groupKey.push_back(h);
        }
        ++counts[group];
        groupOfRow[r] = group;
    }
    index->groupStart.resize(counts.size() + 1, 0);
    for (std::size_t g = 0; g < counts.size(); ++g)
        index->groupStart[g + 1] = index->groupStart[g] + counts[g];
    index->rows.resize(index->groupStart.back());
    std::vector<std::uint32_t> fill(index->groupStart.begin(), index->groupStart.end() - 1);
    for (std::size_t r = 0; r < groupOfRow.size(); ++r)
        if (groupOfRow[r] != none)
            index->rows[fill[groupOfRow[r]]++] = static_cast<std::uint32_t>(r);
    return index;
}

} // namespace jet::sql
