#pragma once

#include "platform/jet/Schema.h"

#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace jet::sql {

// The rows a statement selected, in the order it asked for. The rows are the
// engine's own; the result keeps them alive however the file changes later.
class ResultSet {
public:
    ResultSet() = default;
    // Each row is the table's columns, in order, from where `rows` points.
    ResultSet(std::shared_ptr<const void> owner, const TableDef *def, std::vector<const Value *> rows)
        : owner_(std::move(owner)), def_(def), rows_(std::move(rows)) {}

    const TableDef &def() const { return *def_; }
    std::size_t rowCount() const { return rows_.size(); }
    std::span<const Value> row(std::size_t i) const { return {rows_[i], def_->columns.size()}; }
    // The column's position, letter case ignored; -1 when the table has none of that name.
    int columnIndex(std::string_view name) const;

private:
    std::shared_ptr<const void> owner_;
    const TableDef *def_ = nullptr;
    std::vector<const Value *> rows_;
};

} // namespace jet::sql
