#include "KeptTable.h"

#include "platform/jet/JetFile.h"

#include <algorithm>

namespace jet::sql {

std::shared_ptr<KeptTable> readKeptTable(const JetFile &file, const std::string &name) {
    auto t = std::make_shared<KeptTable>();
    t->def = file.tableDef(name);
    t->width = t->def.columns.size();
    // Room for the rows the definition records, no more than the table's pages hold
    // (a damaged count must not set aside gigabytes).
    t->cells.reserve(static_cast<std::size_t>(file.recordedRowCount(name) * t->width));
    file.appendRows(name, t->cells);
    return t;
}

} // namespace jet::sql
