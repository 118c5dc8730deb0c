#include "KeptTable.h"

#include "platform/jet/JetFile.h"

namespace jet::sql {

std::shared_ptr<KeptTable> readKeptTable(const JetFile &file, const std::string &name) {
    auto t = std::make_shared<KeptTable>();
    t->def = file.tableDef(name);
    t->rows = ColumnStore(t->def);
    // Room for the rows the definition records, no more than the table's pages hold
    // (a damaged count must not set aside gigabytes).
    t->rows.reserve(static_cast<std::size_t>(file.recordedRowCount(name)));
    file.appendRows(name, t->rows);
    return t;
}

} // namespace jet::sql
