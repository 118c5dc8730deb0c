#include "BuildCommand.h"

#include "ToolError.h"
#include "TsvFormat.h"
#include "TsvReader.h"

#include "catalogue/CatalogueSettings.h"
#include "platform/jet/JetError.h"
#include "platform/jet/JetWriter.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <filesystem>

namespace tooling {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSuffix = ".tsv";

std::string readAll(const std::string &path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw ToolError(path, "cannot read: " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ToolError(path, "cannot read: " + file.errorString().toStdString());
    return bytes.toStdString();
}

} // namespace

std::vector<jet::Table> BuildCommand::readFolder(const std::string &dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        throw ToolError(dir, "no such folder");

    std::vector<std::string> names;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (name.ends_with(kSuffix) && it->is_regular_file(typeError))
            names.push_back(name);
    }
    if (ec)
        throw ToolError(dir, "cannot list the folder: " + ec.message());
    if (names.empty())
        throw ToolError(dir, "no .tsv files in the folder");
    std::sort(names.begin(), names.end());

    std::vector<jet::Table> tables;
    std::vector<std::pair<QString, std::string>> seen; // table name, its file
    for (const std::string &name : names) {
        const std::string path = (fs::path(dir) / name).string();
        const std::string tableName = name.substr(0, name.size() - kSuffix.size());
        if (!TsvFormat::isValidUtf8(tableName))
            throw ToolError(path, "file name is not valid UTF-8");
        if (tableName.empty())
            throw ToolError(path, "empty table name");
        if (TsvFormat::utf16Length(tableName) > 64)
            throw ToolError(path, "table name longer than 64 characters");
        const QString key = QString::fromStdString(tableName);
        for (const auto &[other, otherPath] : seen)
            if (other.compare(key, Qt::CaseInsensitive) == 0)
                throw ToolError(path, "duplicate table name (as " + otherPath + ")");
        seen.emplace_back(key, path);

        tables.push_back(TsvReader::read(readAll(path), tableName, path));
    }
    return tables;
}

void BuildCommand::run(const std::string &dir, const std::string &output, const std::u16string &password) {
    const std::vector<jet::Table> tables = readFolder(dir);
    // The same rule as reading the setting, so no file gets a password other than the one asked for.
    if (const std::string problem = CatalogueSettings::passwordProblem(QString::fromStdU16String(password));
        !problem.empty())
        throw ToolError(output, "the database password " + problem);
    jet::WriteOptions options;
    options.password = password;
    try {
        jet::writeDatabase(output, tables, options);
    } catch (const jet::JetError &e) {
        throw ToolError(e.file(), e.reason());
    }
}

} // namespace tooling
