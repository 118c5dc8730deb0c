#pragma once

#include "HashIndex.h"

#include "platform/jet/Schema.h"

#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace jet {
class JetFile;
}

namespace jet::sql {

// Rows are kept one after another in one array, `width` values each: one allocation
// for the table rather than one per row.
struct KeptTable {
    TableDef def;
    std::size_t width = 0;
    std::vector<Value> cells;
    std::size_t rowCount() const { return width == 0 ? 0 : cells.size() / width; }
    std::span<const Value> row(std::size_t r) const { return {cells.data() + r * width, width}; }
    std::map<std::vector<int>, std::unique_ptr<HashIndex>> indexes; // by where-columns
};

// Reads a user table of `file` whole into a KeptTable. Throws JetError.
std::shared_ptr<KeptTable> readKeptTable(const JetFile &file, const std::string &table);

} // namespace jet::sql
