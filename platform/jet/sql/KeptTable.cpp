#include "KeptTable.h"

#include "platform/jet/JetFile.h"

#include <algorithm>

namespace jet::sql {

std::shared_ptr<KeptTable> readKeptTable(const JetFile &file, const std::string &name) {
    auto t = std::make_shared<KeptTable>();
    t->def = file.tableDef(name);
    t->width = t->def.columns.size();
    // Room for the rows the definition records, the room itself no larger than the
    // file (a damaged count must not set aside gigabytes): counted in values, not bytes.
    t->cells.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
        std::uint64_t{file.recordedRowCount(name)} * t->width, file.fileSize() / sizeof(Value))));
    file.appendRows(name, t->cells);
    return t;
}

} // namespace jet::sql
