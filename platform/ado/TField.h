#pragma once

#include "Variant.h"

#include <QString>

namespace jet::sql {
class ResultSet;
}

namespace ado {

// One column of an open query; Value() reads it from the query's current row.
class TField {
public:
    TField(QString fieldName, const jet::sql::ResultSet *result, int column, const std::size_t *position)
        : fieldName_(std::move(fieldName)), result_(result), column_(column), position_(position) {}

    const QString &FieldName() const { return fieldName_; }
    // Null when the stored value is null or there is no current row.
    Variant Value() const;

private:
    QString fieldName_;
    const jet::sql::ResultSet *result_;
    int column_;
    const std::size_t *position_;
};

} // namespace ado
