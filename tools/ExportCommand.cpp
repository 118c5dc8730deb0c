#include "ExportCommand.h"

#include "ToolError.h"
#include "TsvFormat.h"
#include "TsvWriter.h"

#include "platform/jet/JetError.h"
#include "platform/jet/JetFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tooling {

namespace fs = std::filesystem;

namespace {

// Into a new file beside `path`, renamed over it when complete, so a failure
// never leaves half a table. By bytes: QSaveFile's names lose what is not UTF-8.
void writeWhole(const std::string &path, const std::string &text) {
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        const int error = errno;
        throw ToolError(path, std::string("cannot write: ") + std::strerror(error));
    }
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw ToolError(path, std::string("cannot write: ") + std::strerror(error));
    };
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(errno);
        written += static_cast<std::size_t>(n);
    }
    // mkstemp makes the file 0600; an exported table is as readable as any file the user makes.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0)
        fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw ToolError(path, std::string("cannot write: ") + std::strerror(error));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw ToolError(path, std::string("cannot write: ") + std::strerror(error));
    }
}

} // namespace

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
        writeWhole(path, text);
    }
}

} // namespace tooling
