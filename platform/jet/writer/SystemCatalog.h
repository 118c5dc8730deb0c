#pragma once

#include "TableLayout.h"

#include <cstdint>
#include <vector>

namespace jet::writer {

// The system tables every Jet 4 file carries, and the rows of MSysObjects that
// describe them, the containers and the user tables.
class SystemCatalog {
public:
    static constexpr std::uint32_t kCatalogPage = 2; // readers find MSysObjects here
    static constexpr std::int32_t kDatabaseParentId = 0x0F000000;
    static constexpr std::int32_t kTablesContainerId = 0x0F000001;
    static constexpr std::int16_t kTypeTable = 1;
    static constexpr std::int16_t kTypeContainer = 3;
    static constexpr std::uint32_t kSystemTableFlags = 0x80000002;
    static constexpr std::uint32_t kSystemObjectFlags = 0x80000000;

    // MSysObjects first, then MSysACEs, MSysQueries, MSysRelationships (all empty but the first).
    static std::vector<TableDef> systemTables();

    // `tables` are all tables in page order (system ones first); `tdefPages` their first TDEF page.
    static std::vector<Row> objectRows(const std::vector<TableLayout> &tables, const std::vector<std::uint32_t> &tdefPages,
                                       double creationDate);
};

} // namespace jet::writer
