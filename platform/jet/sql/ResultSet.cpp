#include "ResultSet.h"

#include <QString>

namespace jet::sql {

int ResultSet::columnIndex(std::string_view name) const {
    if (!table_)
        return -1;
    const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    for (std::size_t i = 0; i < table_->def.columns.size(); ++i)
        if (QString::fromStdString(table_->def.columns[i].name).compare(wanted, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

} // namespace jet::sql
