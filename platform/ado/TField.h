#pragma once

#include "Variant.h"

#include <QString>

#include <string>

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
    // The query opened again on the same columns, or closed (null): the field stays.
    void rebind(const jet::sql::ResultSet *result) { result_ = result; }
    // Null when the stored value is null or there is no current row (nor result).
    Variant Value() const;
    // Value().toNarrow() into `out`, whose room is used again: text kept by the engine
    // is copied as it is, with no Variant on the way. Fails as toNarrow does.
    void narrowInto(std::string &out) const;

private:
    QString fieldName_;
    const jet::sql::ResultSet *result_;
    int column_;
    const std::size_t *position_;
};

} // namespace ado
