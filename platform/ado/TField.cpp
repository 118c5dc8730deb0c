#include "TField.h"

#include "platform/jet/sql/ResultSet.h"

namespace ado {

Variant TField::Value() const {
    if (*position_ >= result_->rowCount())
        return Variant::null();
    const auto c = static_cast<std::size_t>(column_);
    if (!result_->isText(c))
        return Variant::fromJet(result_->value(*position_, c));
    // Text straight from the kept column, without a copy as a std::string on the way.
    if (result_->isNull(*position_, c))
        return Variant::null();
    const std::string_view text = result_->text(*position_, c);
    return Variant::oleStr(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

} // namespace ado
