#include "TField.h"

#include "platform/jet/sql/ResultSet.h"

namespace ado {

Variant TField::Value() const {
    if (!result_ || *position_ >= result_->rowCount())
        return Variant::null();
    const auto c = static_cast<std::size_t>(column_);
    if (!result_->isText(c))
        return Variant::fromJet(result_->value(*position_, c));
    // Text straight from the kept column, kept as UTF-8 until asked for wide.
    if (result_->isNull(*position_, c))
        return Variant::null();
    return Variant::oleStrFromUtf8(std::string(result_->text(*position_, c)));
}

void TField::narrowInto(std::string &out) const {
    const auto c = static_cast<std::size_t>(column_);
    if (result_ && *position_ < result_->rowCount() && result_->isText(c) && !result_->isNull(*position_, c)) {
        out.assign(result_->text(*position_, c));
        return;
    }
    out = Value().toNarrow();
}

} // namespace ado
