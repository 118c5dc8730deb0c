// TsvReader on arbitrary bytes: header, types, escapes and every value kind.
#include "tools/ToolError.h"
#include "tools/TsvFormat.h"
#include "tools/TsvReader.h"

#include <string_view>

namespace {

// Types whose cells name one value exactly (doubles and dates may be rounded when written).
bool exactTypes(jet::ColumnType type) {
    switch (type) {
    case jet::ColumnType::Text: case jet::ColumnType::Memo: case jet::ColumnType::Boolean:
    case jet::ColumnType::Byte: case jet::ColumnType::Integer: case jet::ColumnType::Long:
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    try {
        const auto table = tooling::TsvReader::read(bytes, "fuzz", "fuzz.tsv");
        for (const auto &row : table.rows) {
            if (row.size() != table.def.columns.size())
                __builtin_trap(); // every row has a field for each column
            // Whatever was read formats back into a cell that reads as the same value.
            for (std::size_t c = 0; c < row.size(); ++c) {
                const auto type = table.def.columns[c].type;
                std::string cell;
                try {
                    cell = tooling::TsvFormat::formatValue(type, row[c]);
                } catch (const tooling::CellError &) {
                    continue;
                }
                if (exactTypes(type) && !(tooling::TsvFormat::parseValue(type, cell) == row[c]))
                    __builtin_trap();
            }
        }
    } catch (const tooling::ToolError &) {
    }
    // The cell helpers on their own.
    try {
        (void)tooling::TsvFormat::unescape(bytes);
    } catch (const tooling::CellError &) {
    }
    const auto escaped = tooling::TsvFormat::escape(bytes);
    const auto back = tooling::TsvFormat::unescape(escaped);
    if (!back || *back != bytes)
        __builtin_trap(); // escape and unescape are inverses
    return 0;
}
