#include "JetFile.h"

#include "JetError.h"
#include "reader/FieldDecoder.h"
#include "reader/PageFile.h"
#include "reader/Structure.h"

#include <mdbtools.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet {

namespace {

constexpr std::uint32_t kNewestVersionLibmdbReads = MDB_VER_ACCDB_2019;
constexpr std::size_t kHeaderBytes = 0x18 + 128; // up to the end of the obscured region
constexpr std::size_t kMemoHeader = MDB_MEMO_OVERHEAD;
constexpr std::uint32_t kMemoInline = 0x80000000;
constexpr std::uint32_t kMemoSingleRow = 0x40000000;
constexpr std::uint32_t kMemoLengthMask = 0x3FFFFFFF;
constexpr std::uint16_t kRowOffsetMask = 0x1fff;

std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::optional<ColumnType> columnTypeOf(int code) {
    switch (code) {
    case MDB_BOOL: case MDB_BYTE: case MDB_INT: case MDB_LONGINT: case MDB_MONEY: case MDB_FLOAT:
    case MDB_DOUBLE: case MDB_DATETIME: case MDB_BINARY: case MDB_TEXT: case MDB_OLE: case MDB_MEMO:
    case MDB_REPID: case MDB_NUMERIC:
        return static_cast<ColumnType>(code);
    default:
        return std::nullopt;
    }
}

bool isSystemName(const char *name) { return g_ascii_strncasecmp(name, "MSys", 4) == 0; }

// Opens the file ourselves first: libmdb's own failures are a NULL and a line on stderr.
int openChecked(const std::string &path, struct stat &st) {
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

std::vector<std::uint8_t> readHead(int fd, std::size_t want) {
    std::vector<std::uint8_t> head(want);
    std::size_t done = 0;
    while (done < want) {
        const ssize_t n = ::pread(fd, head.data() + done, want - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    head.resize(done);
    return head;
}

} // namespace

struct JetFile::Impl {
    struct UserTable {
        std::string name;
        MdbTableDef *mdbTable = nullptr;
        TableDef def;
        std::string unsupported; // why the table cannot be read, if it cannot
    };

    std::string path;
    JetHeader header;
    reader::Layout layout;
    std::unique_ptr<reader::PageFile> pages;
    MdbHandle *mdb = nullptr;
    std::vector<UserTable> tables;
    std::array<MdbField, MDB_MAX_COLS> fields{};

    ~Impl() {
        for (auto &t : tables)
            mdb_free_tabledef(t.mdbTable);
        if (mdb)
            mdb_close(mdb);
    }

    const UserTable &table(const std::string &name) const {
        for (const auto &t : tables)
            if (t.name == name) {
                if (!t.unsupported.empty())
                    throw JetError(path, t.unsupported);
                return t;
            }
        throw JetError(path, "There is no table " + name);
    }

    void checkCatalogueLongValues();
    void loadCatalogue();
    Value memoValue(const MdbColumn &col, std::span<const std::uint8_t> field, const std::string &table) const;
    Value textValue(std::span<const std::uint8_t> bytes) const;
};

// libmdb follows every catalogue row's property block (LvProp) while it reads the
// catalogue, to the end of its chain of long value rows: a chain that loops never
// ends and takes memory without bound. The rows are cracked here first, as libmdb
// will crack them, and each chain is followed with a check for loops.
void JetFile::Impl::checkCatalogueLongValues() {
    MdbCatalogEntry entry{};
    entry.mdb = mdb;
    std::snprintf(entry.object_name, sizeof entry.object_name, "MSysObjects");
    entry.object_type = MDB_TABLE;
    entry.table_pg = reader::kCatalogueDefinitionPage;
    const std::unique_ptr<MdbTableDef, void (*)(MdbTableDef *)> def(mdb_read_table(&entry), mdb_free_tabledef);
    if (!def)
        throw JetError(path, "The file is damaged: libmdb cannot read the definition of table MSysObjects");
    if (!mdb_read_columns(def.get()) || def->num_cols > MDB_MAX_COLS)
        throw JetError(path, "The file is damaged: libmdb cannot read the columns of table MSysObjects");
    int property = -1;
    for (unsigned c = 0; c < def->num_cols; ++c)
        if (std::strcmp(static_cast<MdbColumn *>(g_ptr_array_index(def->columns, c))->name, "LvProp") == 0)
            property = static_cast<int>(c);
    if (property < 0)
        return;
    const std::size_t pageSize = header.pageSize();
    mdb_rewind_table(def.get());
    while (mdb_fetch_row(def.get())) {
        int start = 0;
        size_t size = 0;
        // Rows libmdb cannot crack it skips, so they are skipped here too.
        if (def->cur_row == 0 || mdb_find_row(mdb, static_cast<int>(def->cur_row - 1), &start, &size) != 0)
            continue;
        start &= kRowOffsetMask;
        if (static_cast<std::size_t>(start) + size > pageSize ||
            mdb_crack_row(def.get(), start, size, fields.data()) <= property)
            continue;
        const MdbField &f = fields[static_cast<std::size_t>(property)];
        if (f.is_null || f.start < 0 || f.siz <= 0 ||
            static_cast<std::size_t>(f.start) + static_cast<std::size_t>(f.siz) > pageSize)
            continue;
        const std::span<const std::uint8_t> bytes(mdb->pg_buf + f.start, static_cast<std::size_t>(f.siz));
        reader::checkLongValueChain(*pages, layout, bytes, "a property block in the catalogue");
    }
}

void JetFile::Impl::loadCatalogue() {
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        throw JetError(path, "The file is damaged: libmdb cannot read its catalogue");
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        if (!mdb_is_user_table(entry) || isSystemName(entry->object_name))
            continue;
        UserTable t;
        t.name = entry->object_name;
        if (entry->table_pg > UINT32_MAX)
            throw JetError(path, "The file is damaged: table " + t.name + " has no valid definition page");
        reader::checkTableDefinition(*pages, layout, static_cast<std::uint32_t>(entry->table_pg), t.name);
        reader::checkTablePages(*pages, layout, static_cast<std::uint32_t>(entry->table_pg), t.name);
        t.mdbTable = mdb_read_table(entry);
        if (!t.mdbTable)
            throw JetError(path, "The file is damaged: libmdb cannot read the definition of table " + t.name);
        tables.push_back(std::move(t));
        UserTable &added = tables.back();
        if (!mdb_read_columns(added.mdbTable) || added.mdbTable->num_cols > MDB_MAX_COLS)
            throw JetError(path, "The file is damaged: libmdb cannot read the columns of table " + added.name);
        added.def.name = added.name;
        for (unsigned c = 0; c < added.mdbTable->num_cols; ++c) {
            const auto *col = static_cast<MdbColumn *>(g_ptr_array_index(added.mdbTable->columns, c));
            const auto type = columnTypeOf(col->col_type);
            if (!type) {
                added.unsupported = "Table " + added.name + ", column " + col->name + ": unsupported column type " +
                                    std::to_string(col->col_type);
                continue;
            }
            Column column{col->name, *type, 255};
            if (*type == ColumnType::Text)
                column.maxChars = header.version == 0 ? col->col_size : col->col_size / 2;
            added.def.columns.push_back(std::move(column));
        }
    }
}

Value JetFile::Impl::textValue(std::span<const std::uint8_t> bytes) const {
    std::string out;
    if (header.version != 0) {
        reader::FieldDecoder::appendJet4Text(bytes, out);
        return Value::text(std::move(out));
    }
    // Jet 3 text is in the file's code page; libmdb knows which.
    out.resize(bytes.size() * 4 + 1);
    const int n = mdb_unicode2ascii(mdb, reinterpret_cast<const char *>(bytes.data()), bytes.size(), out.data(),
                                    out.size());
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return Value::text(std::move(out));
}

// Long values are followed through our own checked page reads: libmdb's readers
// trust every page pointer and length, and the bind buffer would cut long memos.
Value JetFile::Impl::memoValue(const MdbColumn &col, std::span<const std::uint8_t> field,
                               const std::string &table) const {
    const auto damaged = [&](const std::string &why) {
        return JetError(path, "The file is damaged: table " + table + ", column " + col.name + ": " + why);
    };
    if (field.size() < kMemoHeader)
        throw damaged("a long value header is cut short");
    const std::uint32_t head = get32(field, 0);
    const std::size_t length = head & kMemoLengthMask;
    std::string data;
    if (head & kMemoInline) {
        if (field.size() - kMemoHeader < length)
            throw damaged("an inline long value is shorter than it says");
        data.assign(reinterpret_cast<const char *>(field.data()) + kMemoHeader, length);
    } else {
        // The length is the file's word: more than all its pages hold is damage, and
        // reserving it would take up to a gigabyte for a few bytes of file.
        if (length > static_cast<std::uint64_t>(pages->pageCount()) * pages->pageSize())
            throw damaged("a long value claims " + std::to_string(length) + " bytes, more than the whole file");
        data.reserve(length);
        std::uint32_t pointer = get32(field, 4);
        const bool single = head & kMemoSingleRow;
        for (std::uint32_t steps = 0; data.size() < length; ++steps) {
            const std::uint32_t pageNo = pointer >> 8;
            if (pageNo == 0 || steps > pages->pageCount())
                throw damaged("a long value ends early");
            const auto page = pages->page(pageNo);
            if (page[0] != reader::kDataPage || std::memcmp(page.data() + 4, "LVAL", 4) != 0)
                throw damaged("page " + std::to_string(pageNo) + " is no long value page");
            auto row = reader::rowOnPage(page, layout, pointer & 0xff, pageNo, path);
            if (!single) {
                if (row.size() < 4)
                    throw damaged("a long value row on page " + std::to_string(pageNo) + " is cut short");
                pointer = get32(row, 0);
                row = row.subspan(4);
            }
            const std::size_t take = std::min(row.size(), length - data.size());
            data.append(reinterpret_cast<const char *>(row.data()), take);
            if (single && data.size() < length)
                throw damaged("a long value is shorter than it says");
        }
    }
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t *>(data.data()), data.size());
    if (col.col_type == MDB_OLE)
        return Value::bytes(Bytes{std::move(data)});
    return textValue(bytes);
}

JetFile::JetFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
JetFile::~JetFile() = default;

std::unique_ptr<JetFile> JetFile::open(const std::string &path, const std::u16string &password) {
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    struct stat st {};
    const int fd = openChecked(path, st);
    std::vector<std::uint8_t> head;
    try {
        head = readHead(fd, JetHeader::kJet4PageSize);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (head.empty()) {
        ::close(fd);
        throw JetError(path, "The file is empty");
    }
    if (head.size() < kHeaderBytes) {
        ::close(fd);
        throw JetError(path, "Not a Jet database: the file is shorter than its header");
    }
    JetHeader header;
    try {
        header = decodeHeader(head, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (header.version > kNewestVersionLibmdbReads) {
        ::close(fd);
        throw JetError(path, "Unsupported Jet file version " + std::to_string(header.version));
    }
    impl->header = header;
    impl->layout = reader::Layout::forVersion(header.version);
    impl->pages = std::make_unique<reader::PageFile>(fd, path, header.pageSize(),
                                                     static_cast<std::uint64_t>(st.st_size), header.databaseKey);
    reader::checkFileSize(static_cast<std::uint64_t>(st.st_size), header.pageSize(), path);
    if (!passwordMatches(header, password))
        throw PasswordError(path);
    reader::checkTableDefinition(*impl->pages, impl->layout, reader::kCatalogueDefinitionPage, "MSysObjects");
    reader::checkTablePages(*impl->pages, impl->layout, reader::kCatalogueDefinitionPage, "MSysObjects");

    impl->mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!impl->mdb)
        throw JetError(path, "libmdb cannot open this file");
    impl->checkCatalogueLongValues();
    impl->loadCatalogue();
    return std::unique_ptr<JetFile>(new JetFile(std::move(impl)));
}

const std::string &JetFile::path() const { return impl_->path; }
const JetHeader &JetFile::header() const { return impl_->header; }

std::vector<std::string> JetFile::tableNames() const {
    std::vector<std::string> names;
    names.reserve(impl_->tables.size());
    for (const auto &t : impl_->tables)
        names.push_back(t.name);
    return names;
}

TableDef JetFile::tableDef(const std::string &table) const { return impl_->table(table).def; }

void JetFile::readRows(const std::string &table, const std::function<void(Row &&)> &sink) const {
    const auto &t = impl_->table(table);
    MdbTableDef *def = t.mdbTable;
    MdbHandle *mdb = impl_->mdb;
    const std::size_t columns = t.def.columns.size();
    const std::size_t pageSize = impl_->header.pageSize();
    auto *fields = impl_->fields.data();
    std::size_t delivered = 0;
    mdb_rewind_table(def);
    // libmdb walks the pages and picks the live rows; we crack each row again to see
    // its null bits (libmdb's own binding cannot tell an empty text from a null one)
    // and take every value from its stored bytes.
    while (mdb_fetch_row(def)) {
        int start = 0;
        size_t size = 0;
        if (def->cur_row == 0 || mdb_find_row(mdb, static_cast<int>(def->cur_row - 1), &start, &size) != 0)
            throw JetError(impl_->path, "The file is damaged: table " + table + ", page " +
                                            std::to_string(def->cur_phys_pg) + ": a row cannot be found");
        start &= kRowOffsetMask;
        if (static_cast<std::size_t>(start) + size > pageSize)
            throw JetError(impl_->path, "The file is damaged: table " + table + ", page " +
                                            std::to_string(def->cur_phys_pg) + ": a row lies outside its page");
        const int cracked = mdb_crack_row(def, start, size, fields);
        if (cracked < static_cast<int>(columns))
            throw JetError(impl_->path, "The file is damaged: table " + table + ", page " +
                                            std::to_string(def->cur_phys_pg) + ": a row cannot be decoded");
        Row row;
        row.reserve(columns);
        for (std::size_t c = 0; c < columns; ++c) {
            const auto *col = static_cast<MdbColumn *>(g_ptr_array_index(def->columns, c));
            const MdbField &f = fields[c];
            const auto type = t.def.columns[c].type;
            if (type == ColumnType::Boolean) {
                row.push_back(Value::boolean(!f.is_null)); // a boolean is its null bit
                continue;
            }
            if (f.is_null) {
                row.push_back(Value::null());
                continue;
            }
            if (f.start < 0 || f.siz < 0 || static_cast<std::size_t>(f.start) + static_cast<std::size_t>(f.siz) > pageSize)
                throw JetError(impl_->path, "The file is damaged: table " + table + ", column " + col->name +
                                                ", page " + std::to_string(def->cur_phys_pg) +
                                                ": a value lies outside its page");
            const std::span<const std::uint8_t> bytes(mdb->pg_buf + f.start, static_cast<std::size_t>(f.siz));
            switch (type) {
            case ColumnType::Text:
                row.push_back(impl_->textValue(bytes));
                break;
            case ColumnType::Memo:
            case ColumnType::Ole:
                row.push_back(impl_->memoValue(*col, bytes, table));
                break;
            default: {
                auto v = reader::FieldDecoder::decodeFixed(type, bytes, col->col_scale);
                if (!v)
                    throw JetError(impl_->path, "The file is damaged: table " + table + ", column " + col->name +
                                                    ", page " + std::to_string(def->cur_phys_pg) +
                                                    ": a value has the wrong size");
                row.push_back(std::move(*v));
            }
            }
        }
        sink(std::move(row));
        ++delivered;
    }
    // libmdb skips a row it cannot decode with a line on stderr and no error.
    if (delivered != def->num_rows)
        throw JetError(impl_->path, "The file is damaged: table " + table + " holds " +
                                        std::to_string(def->num_rows) + " rows, " + std::to_string(delivered) +
                                        " of them could be read");
}

std::vector<Row> JetFile::readAll(const std::string &table) const {
    std::vector<Row> rows;
    readRows(table, [&](Row &&row) { rows.push_back(std::move(row)); });
    return rows;
}

} // namespace jet
