#include "TsvWriter.h"

#include "TsvFormat.h"

namespace tooling {

TsvWriter::TsvWriter(const jet::TableDef &def) : def_(def) {
    for (std::size_t i = 0; i < def_.columns.size(); ++i) {
        if (i)
            text_ += '\t';
        text_ += TsvFormat::headerCell(def_.columns[i]);
    }
    text_ += '\n';
}

void TsvWriter::addRow(const jet::Row &row) {
    if (row.size() != def_.columns.size())
        throw CellError("row has " + std::to_string(row.size()) + " values for " +
                        std::to_string(def_.columns.size()) + " columns");
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i)
            text_ += '\t';
        try {
            text_ += TsvFormat::formatValue(def_.columns[i].type, row[i]);
        } catch (const CellError &e) {
            throw CellError("column " + def_.columns[i].name + ": " + e.what());
        }
    }
    text_ += '\n';
}

} // namespace tooling
