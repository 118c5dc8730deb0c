#include "JetFile.h"

#include "JetError.h"
#include "format/Coding.h"
#include "format/Format.h"
#include "reader/PageFile.h"
#include "reader/TableDefinition.h"
#include "reader/TableReader.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet {

namespace {

using namespace format;

constexpr std::size_t kHeaderBytes = 0x18 + 128; // up to the end of the obscured region

int openChecked(const std::string &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw JetError(path, "The file does not exist");
        throw JetError(path, std::string("Cannot open the file: ") + std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode))
        throw JetError(path, "The path is a folder, not a Jet database file");
    if (!S_ISREG(st.st_mode))
        throw JetError(path, "Not a regular file");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw JetError(path, std::string("Cannot open the file: ") + std::strerror(errno));
    return fd;
}

// The first page, or as much of it as the file has.
std::vector<std::uint8_t> readHead(int fd, const std::string &path) {
    std::vector<std::uint8_t> head(JetHeader::kJet4PageSize);
    std::size_t done = 0;
    while (done < head.size()) {
        const ssize_t n = ::pread(fd, head.data() + done, head.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw JetError(path, std::string("Cannot read the file: ") + std::strerror(errno));
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    head.resize(done);
    return head;
}

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

struct JetFile::Impl {
    struct UserTable {
        reader::StoredTable stored;
        TableDef def;
        std::string unsupported; // why a statement on the table cannot be answered, if it cannot
    };

    std::string path;
    JetHeader header;
    std::unique_ptr<reader::PageFile> pages;
    std::vector<UserTable> tables;

    const UserTable &table(const std::string &name) const {
        for (const auto &t : tables)
            if (t.stored.name == name) {
                if (!t.unsupported.empty())
                    throw JetError(path, t.unsupported);
                return t;
            }
        throw JetError(path, "There is no table " + name);
    }

    void loadCatalogue();

    // Scans a table with every column wanted, the file checked unchanged around the
    // scan; `each(scan, row, page, columns)` decodes each row as the caller needs it.
    template <typename Each>
    void scanWhole(const std::string &name, Each each) const {
        const UserTable &t = table(name);
        std::vector<std::size_t> all(t.stored.columns.size());
        std::iota(all.begin(), all.end(), std::size_t{0});
        const reader::TableReader scan(*pages, t.stored);
        pages->checkUnchanged();
        scan.forEachRow([&](std::span<const std::uint8_t> row, std::uint32_t page) { each(scan, row, page, all); });
        pages->checkUnchanged();
    }
};

// MSysObjects lists every object; the user tables are type 1 without the system flags
// (what mdb-tables lists). Only the four columns needed are decoded: the property
// blocks (LvProp) are never read.
void JetFile::Impl::loadCatalogue() {
    std::unordered_set<std::uint32_t> claimed; // the pages of the definitions read so far
    const auto catalogue = reader::readTableDefinition(*pages, kCatalogueDefinitionPage, "MSysObjects", &claimed);
    const auto find = [&](const char *name) {
        for (std::size_t c = 0; c < catalogue.columns.size(); ++c)
            if (catalogue.columns[c].name == name)
                return c;
        throw JetError(path, std::string("The file is damaged: the catalogue MSysObjects has no column ") + name);
    };
    const std::vector<std::size_t> wanted = {find("Id"), find("Name"), find("Type"), find("Flags")};
    const reader::TableReader scan(*pages, catalogue);
    std::vector<std::pair<std::string, std::uint32_t>> found;
    scan.forEachRow([&](std::span<const std::uint8_t> row, std::uint32_t page) {
        const auto v = scan.decode(row, page, wanted);
        if (v[0].kind() != Value::Kind::Long || v[1].kind() != Value::Kind::Text ||
            v[2].kind() != Value::Kind::Integer)
            return;
        const auto flags = v[3].kind() == Value::Kind::Long ? static_cast<std::uint32_t>(v[3].asLong()) : 0u;
        if (v[2].asInteger() != kObjectTable || (flags & kObjectSystemFlags) != 0)
            return;
        found.emplace_back(v[1].asText(), static_cast<std::uint32_t>(v[0].asLong()) & kObjectIdPageMask);
    });
    // Jet keeps table names unique, letter case ignored: two entries of one name are
    // damage, and reading on would leave one of the tables unreachable (export would
    // write one file for both).
    std::unordered_map<std::string, const std::string *> byFoldedName;
    for (const auto &[name, page] : found) {
        const auto [it, added] = byFoldedName.emplace(QString::fromStdString(name).toCaseFolded().toStdString(), &name);
        if (!added)
            damaged(path, "the catalogue lists two tables named " + *it->second +
                              (name == *it->second ? "" : " and " + name));
    }
    for (const auto &[name, page] : found) {
        UserTable t;
        t.stored = reader::readTableDefinition(*pages, page, name, &claimed);
        t.def.name = name;
        for (const auto &col : t.stored.columns) {
            const auto type = columnTypeOf(col.type);
            if (!type) {
                if (t.unsupported.empty())
                    t.unsupported = "Table " + name + ", column " + col.name + ": the column type " +
                                    std::to_string(col.type) + " cannot be read";
                continue;
            }
            Column column{col.name, *type, 255};
            if (*type == ColumnType::Text) // Jet 3 keeps a byte a character, Jet 4 two
                column.maxChars = pages->format().unicodeText ? col.length / 2 : col.length;
            t.def.columns.push_back(std::move(column));
        }
        tables.push_back(std::move(t));
    }
}

JetFile::JetFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
JetFile::~JetFile() = default;

std::unique_ptr<JetFile> JetFile::open(const std::string &path, const std::u16string &password) {
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    FdCloser fd{openChecked(path)};
    struct stat opened {};
    if (::fstat(fd.fd, &opened) != 0)
        throw JetError(path, std::string("Cannot open the file: ") + std::strerror(errno));
    const std::vector<std::uint8_t> head = readHead(fd.fd, path);
    if (head.empty())
        throw JetError(path, "The file is empty");
    if (head.size() < kHeaderBytes)
        throw JetError(path, "Not a Jet database: the file is shorter than its header");
    const JetHeader header = decodeHeader(head, path);
    const JetFormat *format = formatOf(static_cast<std::uint8_t>(header.version));
    if (!format)
        throw JetError(path, "Unsupported Jet file version " + std::to_string(header.version));
    if (header.version > kVersionJet4 && header.databaseKey != 0)
        throw JetError(path, "The database is encrypted (Access 2007 or later), which Orvalin does not read; "
                             "remove its password in Access");
    impl->header = header;
    reader::checkFileSize(static_cast<std::uint64_t>(opened.st_size), header.pageSize(), path);
    if (!passwordMatches(header, password))
        throw PasswordError(path);
    impl->pages = std::make_unique<reader::PageFile>(fd.fd, path, *format, opened, header.databaseKey, header.codePage);
    fd.fd = -1; // the page file closes it
    const auto page0 = impl->pages->page(0);
    if (!std::equal(page0.begin(), page0.begin() + static_cast<std::ptrdiff_t>(std::min(head.size(), page0.size())), head.begin()))
        throw JetError(path, "The file changed while it was read; another program is writing it");
    impl->loadCatalogue();
    impl->pages->checkUnchanged();
    return std::unique_ptr<JetFile>(new JetFile(std::move(impl)));
}

const std::string &JetFile::path() const { return impl_->path; }
const JetHeader &JetFile::header() const { return impl_->header; }

std::vector<std::string> JetFile::tableNames() const {
    std::vector<std::string> names;
    names.reserve(impl_->tables.size());
    for (const auto &t : impl_->tables)
        names.push_back(t.stored.name);
    return names;
}

TableDef JetFile::tableDef(const std::string &table) const { return impl_->table(table).def; }

std::uint64_t JetFile::recordedRowCount(const std::string &table) const { return impl_->table(table).stored.rowCount; }

void JetFile::readRows(const std::string &table, const std::function<void(Row &&)> &sink) const {
    impl_->scanWhole(table, [&](const reader::TableReader &scan, std::span<const std::uint8_t> row, std::uint32_t page,
                                const std::vector<std::size_t> &all) { sink(scan.decode(row, page, all)); });
}

void JetFile::appendRows(const std::string &table, std::vector<Value> &cells) const {
    impl_->scanWhole(table, [&](const reader::TableReader &scan, std::span<const std::uint8_t> row, std::uint32_t page,
                                const std::vector<std::size_t> &all) { scan.decodeInto(row, page, all, cells); });
}

std::vector<Row> JetFile::readAll(const std::string &table) const {
    std::vector<Row> rows;
    readRows(table, [&](Row &&row) { rows.push_back(std::move(row)); });
    return rows;
}

} // namespace jet
