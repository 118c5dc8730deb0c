#include "ExportCommand.h"

#include "ToolError.h"
#include "TsvFormat.h"
#include "TsvWriter.h"

#include "platform/jet/JetError.h"
#include "platform/jet/JetFile.h"

#include <QSaveFile>
#include <QString>

#include <filesystem>

namespace tooling {

namespace fs = std::filesystem;

std::vector<std::pair<std::string, std::string>> ExportCommand::render(const jet::JetFile &file) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string &table : file.tableNames()) {
        if (table.empty() || table == "." || table == ".." || table.find('/') != std::string::npos ||
            table.find('\0') != std::string::npos)
            throw ToolError(file.path(), "table '" + table + "' cannot be a file name");

        TsvWriter writer(file.tableDef(table));
        std::size_t rowNumber = 0;
        file.readRows(table, [&](jet::Row &&row) {
            ++rowNumber;
            try {
                writer.addRow(row);
            } catch (const CellError &e) {
                throw ToolError(file.path(), "table " + table + ", row " + std::to_string(rowNumber) + ", " + e.what());
            }
        });
        files.emplace_back(table + ".tsv", writer.text());
    }
    return files;
}

void ExportCommand::run(const std::string &file, const std::string &outputDir, const std::u16string &password) {
    std::error_code ec;
    if (fs::exists(outputDir, ec) && !fs::is_directory(outputDir, ec))
        throw ToolError(outputDir, "not a folder");

    std::vector<std::pair<std::string, std::string>> files;
    try {
        files = render(*jet::JetFile::open(file, password));
    } catch (const jet::JetError &e) {
        throw ToolError(e.file(), e.reason());
    }

    fs::create_directories(outputDir, ec);
    if (ec)
        throw ToolError(outputDir, "cannot create the folder: " + ec.message());
    for (const auto &[name, text] : files) {
        const std::string path = (fs::path(outputDir) / name).string();
        QSaveFile out(QString::fromStdString(path));
        if (!out.open(QIODevice::WriteOnly) || out.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
            !out.commit())
            throw ToolError(path, "cannot write: " + out.errorString().toStdString());
    }
}

} // namespace tooling
