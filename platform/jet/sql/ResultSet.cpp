#include "ResultSet.h"

#include <QString>

namespace jet::sql {

int ResultSet::columnIndex(std::string_view name) const {
    if (!def_)
        return -1;
    const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    for (std::size_t i = 0; i < def_->columns.size(); ++i)
        if (QString::fromStdString(def_->columns[i].name).compare(wanted, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

} // namespace jet::sql
