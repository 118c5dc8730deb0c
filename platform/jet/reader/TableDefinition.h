#pragma once

#include "PageSource.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace jet::reader {

// One column as its table definition stores it.
struct StoredColumn {
    std::string name; // UTF-8
    std::uint8_t type = 0;
    std::uint16_t number = 0;      // its bit in a row's null mask; deleted columns leave gaps
    std::uint16_t varIndex = 0;    // variable columns: its entry in a row's offset table
    std::uint16_t fixedOffset = 0; // fixed columns: where it starts after the row's column count
    std::uint16_t length = 0;
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;
    bool fixed = false;
};

// A table definition, read from its chain of definition pages.
struct StoredTable {
    std::string name;
    std::uint32_t definitionPage = 0;
    std::uint32_t rowCount = 0;
    std::uint16_t varColumns = 0;
    format::RowPointer usageMap; // the row holding the map of the table's pages
    std::vector<StoredColumn> columns; // by column number, as Access lists them
};

// Reads the definition of `table` starting on `definitionPage`. The chain of pages
// is followed until its end, a loop, or a page that is no definition page; every
// count is checked against the bytes that hold it. Throws JetError naming the table.
// `claimed`, when given, holds the pages other tables'
// definitions took: a chain running into one is damage, so that reading every
// table's definition takes time in proportion to the file, not to its square.
StoredTable readTableDefinition(const PageSource &pages, std::uint32_t definitionPage, const std::string &table,
                                std::unordered_set<std::uint32_t> *claimed = nullptr);

} // namespace jet::reader
