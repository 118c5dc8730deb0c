#include "TField.h"

#include "platform/jet/sql/ResultSet.h"

namespace ado {

Variant TField::Value() const {
    if (*position_ >= result_->rowCount())
        return Variant::null();
    return Variant::fromJet(result_->row(*position_)[static_cast<std::size_t>(column_)]);
}

} // namespace ado
