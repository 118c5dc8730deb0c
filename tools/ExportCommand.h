#pragma once

#include <string>
#include <utility>
#include <vector>

namespace jet {
class JetFile;
}

namespace tooling {

// `export FILE -o DIR`: every user table of a Jet file to DIR/NAME.tsv.
class ExportCommand {
public:
    // File name and TSV text of every user table, in the file's catalogue order.
    // Throws ToolError naming the file, table, row and column of the first fault.
    static std::vector<std::pair<std::string, std::string>> render(const jet::JetFile &file);
    // The TSV text of one table; throws as render does.
    static std::string renderTable(const jet::JetFile &file, const std::string &table);

    // All or nothing: each table is rendered and written to a temporary file in the
    // folder in turn (one table's text in memory at a time), and only when every
    // table is written are they all renamed into place; a failure removes them.
    static void run(const std::string &file, const std::string &outputDir, const std::u16string &password);
};

} // namespace tooling
