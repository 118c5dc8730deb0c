#include "TsvReader.h"

#include "ToolError.h"
#include "TsvFormat.h"

#include <QString>

#include <vector>

namespace tooling {

namespace {

constexpr int kMaxNameChars = 64; // Access's limit for table and column names

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string_view::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

std::string fieldCount(std::size_t n) { return std::to_string(n) + (n == 1 ? " field" : " fields"); }

jet::Column parseHeaderCell(std::string_view cell) {
    jet::Column column;
    std::string_view name = cell;
    // The type follows the last colon, so a name may hold colons when its type is spelled out.
    if (const auto colon = cell.rfind(':'); colon != std::string_view::npos) {
        name = cell.substr(0, colon);
        const std::string_view keyword = cell.substr(colon + 1);
        const auto type = TsvFormat::typeFromKeyword(keyword);
        if (!type)
            throw CellError("unknown type '" + std::string(keyword) + "'");
        column.type = *type;
    }
    const auto text = TsvFormat::unescape(name);
    if (!text)
        throw CellError("a column name cannot be null");
    if (text->empty())
        throw CellError("empty column name");
    if (TsvFormat::utf16Length(*text) > kMaxNameChars)
        throw CellError("column name longer than 64 characters");
    column.name = *text;
    column.maxChars = TsvFormat::kTextMaxChars;
    return column;
}

} // namespace

jet::Table TsvReader::read(std::string_view bytes, const std::string &tableName, const std::string &file) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    if (bytes.empty())
        throw ToolError(file, 1, 1, "no header line");

    jet::Table table;
    table.def.name = tableName;
    std::vector<QString> names;

    int lineNumber = 0;
    std::size_t start = 0;
    while (start < bytes.size()) {
        ++lineNumber;
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);

        const std::vector<std::string_view> fields = splitFields(line);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const int column = int(i) + 1;
            if (!TsvFormat::isValidUtf8(fields[i]))
                throw ToolError(file, lineNumber, column, "invalid UTF-8");
            if (fields[i].find('\r') != std::string_view::npos)
                throw ToolError(file, lineNumber, column, "carriage return inside a field (write \\r)");
        }

        if (lineNumber == 1) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                try {
                    table.def.columns.push_back(parseHeaderCell(fields[i]));
                } catch (const CellError &e) {
                    throw ToolError(file, 1, int(i) + 1, e.what());
                }
                const QString name = QString::fromStdString(table.def.columns.back().name);
                for (const QString &earlier : names)
                    if (earlier.compare(name, Qt::CaseInsensitive) == 0)
                        throw ToolError(file, 1, int(i) + 1, "duplicate column name '" + name.toStdString() + "'");
                names.push_back(name);
            }
            continue;
        }

        const std::size_t width = table.def.columns.size();
        if (fields.size() != width) {
            const int column = int(std::min(fields.size(), width)) + 1;
            throw ToolError(file, lineNumber, column,
                            "row has " + fieldCount(fields.size()) + ", header has " + fieldCount(width));
        }
        jet::Row row;
        row.reserve(width);
        for (std::size_t i = 0; i < width; ++i) {
            try {
                row.push_back(TsvFormat::parseValue(table.def.columns[i].type, fields[i]));
            } catch (const CellError &e) {
                throw ToolError(file, lineNumber, int(i) + 1, e.what());
            }
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

} // namespace tooling
