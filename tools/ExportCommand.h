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

    // Renders everything before writing the first file, so bad data writes nothing.
    static void run(const std::string &file, const std::string &outputDir, const std::u16string &password);
};

} // namespace tooling
