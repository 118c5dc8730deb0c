#include "Database.h"

#include "SqlError.h"
#include "StatementParser.h"
#include "TextKey.h"

#include "platform/jet/JetError.h"
#include "platform/jet/JetFile.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <sys/stat.h>
#include <unordered_map>

namespace jet::sql {

namespace {

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileId &o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

// Group numbers by key hash, kept in one open-addressed array: a lookup is one
// probe into memory where a node-based map takes several, and a load makes one
// lookup per listing.
class GroupTable {
public:
    // The group of `key`, made `next` when the key is new; the flag says whether it was.
    std::pair<std::uint32_t, bool> tryEmplace(std::uint64_t key, std::uint32_t next) {
        if ((used_ + 1) * 2 > slots_.size())
            grow();
        Slot &slot = slots_[find(key)];
        if (slot.group != kEmpty)
            return {slot.group, false};
        slot = {key, next};
        ++used_;
        return {next, true};
    }
    const std::uint32_t *lookup(std::uint64_t key) const {
        if (slots_.empty())
            return nullptr;
        const Slot &slot = slots_[find(key)];
        return slot.group == kEmpty ? nullptr : &slot.group;
    }

private:
    static constexpr std::uint32_t kEmpty = UINT32_MAX;
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t group = kEmpty;
    };
    // The slot holding `key`, or the empty one where it would go (there always is one).
    std::size_t find(std::uint64_t key) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = (key * 0x9E3779B97F4A7C15ull) >> 20 & mask;; i = (i + 1) & mask)
            if (slots_[i].group == kEmpty || slots_[i].key == key)
                return i;
    }
    void grow() {
        std::vector<Slot> old(std::max<std::size_t>(16, slots_.size() * 2));
        old.swap(slots_);
        for (const Slot &s : old)
            if (s.group != kEmpty)
                slots_[find(s.key)] = s;
    }
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// Rows of one hash key, in stored order. Keys are hashes of the folded texts, so
// a group may hold rows of colliding texts: callers compare before taking a row.
struct HashIndex {
    GroupTable groupOf;
    std::vector<std::uint32_t> groupStart; // one more than there are groups
    std::vector<std::uint32_t> rows;
};

// Rows are kept one after another in one array, `width` values each: one allocation
// for the table rather than one per row.
struct StoredTable {
    TableDef def;
    std::size_t width = 0;
    std::vector<Value> cells;
    std::size_t rowCount() const { return width == 0 ? 0 : cells.size() / width; }
    std::span<const Value> row(std::size_t r) const { return {cells.data() + r * width, width}; }
    std::map<std::vector<int>, std::unique_ptr<HashIndex>> indexes; // by where-columns
};

std::uint64_t combine(std::uint64_t h, std::uint64_t k) {
    return h ^ (k + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

bool isTextColumn(ColumnType t) { return t == ColumnType::Text || t == ColumnType::Memo; }

bool isNumericColumn(ColumnType t) {
    switch (t) {
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::Single:
    case ColumnType::Double:
    case ColumnType::Currency:
    case ColumnType::Decimal:
    case ColumnType::Complex:
    case ColumnType::BigInt:
        return true;
    default:
        return false;
    }
}

std::optional<double> numberOf(const Value &v) {
    using K = Value::Kind;
    switch (v.kind()) {
    case K::Byte: return v.asByte();
    case K::Integer: return v.asInteger();
    case K::Long: return v.asLong();
    case K::BigInt: return static_cast<double>(v.asBigInt());
    case K::Single: return v.asSingle();
    case K::Double: return v.asDouble();
    case K::Currency: return static_cast<double>(v.asCurrency().tenThousandths) / 10000.0;
    case K::Decimal: return QString::fromStdString(v.asDecimal().text).toDouble();
    case K::DateTime: return v.asDateTime().days;
    case K::Boolean: return v.asBoolean() ? -1.0 : 0.0; // Jet's True is -1
    case K::Text: {
        bool ok = false;
        const double d = QString::fromStdString(v.asText()).trimmed().toDouble(&ok);
        return ok ? std::optional<double>(d) : std::nullopt;
    }
    default: return std::nullopt;
    }
}

[[noreturn]] void mismatch() { throw SqlError(SqlError::Kind::TypeMismatch, "Data type mismatch in criteria expression."); }

// One "column = value" with the value already in the column's terms.
struct Criterion {
    int column = 0;
    bool text = false;
    bool never = false; // compared with Null: no row matches
    std::string key;    // text: the folded value
    double number = 0;  // otherwise
};

Criterion makeCriterion(int column, ColumnType type, const Value &value) {
    Criterion c;
    c.column = column;
    if (value.isNull()) {
        c.never = true;
        return c;
    }
    if (isTextColumn(type)) {
        if (value.kind() != Value::Kind::Text)
            mismatch();
        c.text = true;
        c.key = TextKey::fold(value.asText());
        return c;
    }
    if (isNumericColumn(type) || type == ColumnType::DateTime || type == ColumnType::Boolean) {
        const auto n = numberOf(value);
        if (!n)
            mismatch();
        c.number = type == ColumnType::Boolean ? (*n != 0 ? -1.0 : 0.0) : *n;
        return c;
    }
    mismatch();
}

bool matches(std::span<const Value> row, const Criterion &c, std::string &scratch) {
    if (c.never)
        return false;
    const Value &v = row[static_cast<std::size_t>(c.column)];
    if (v.isNull())
        return false;
    if (c.text) {
        TextKey::foldInto(v.asText(), scratch);
        return scratch == c.key;
    }
    const auto n = numberOf(v);
    return n && *n == c.number;
}

// Nulls first, then ascending; texts compare by their folded keys.
int compareValues(const Value &a, const Value &b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (a.kind() == Value::Kind::Text && b.kind() == Value::Kind::Text) {
        const int c = TextKey::fold(a.asText()).compare(TextKey::fold(b.asText()));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a.kind() == Value::Kind::Bytes && b.kind() == Value::Kind::Bytes) {
        const int c = a.asBytes().data.compare(b.asBytes().data);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const double x = numberOf(a).value_or(0), y = numberOf(b).value_or(0);
    return x < y ? -1 : (x > y ? 1 : 0);
}

int findColumn(const TableDef &def, const std::string &name) {
    const QString wanted = QString::fromStdString(name);
    for (std::size_t i = 0; i < def.columns.size(); ++i)
        if (QString::fromStdString(def.columns[i].name).compare(wanted, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    throw SqlError(SqlError::Kind::UnknownColumn,
                   "Unknown column '" + name + "' in table '" + def.name + "'.");
}

std::unique_ptr<HashIndex> buildIndex(const StoredTable &table, const std::vector<int> &columns) {
    auto index = std::make_unique<HashIndex>();
    const std::uint32_t none = UINT32_MAX;
    std::vector<std::uint32_t> groupOfRow(table.rowCount(), none);
    std::vector<std::uint32_t> counts;
    std::string key;
    for (std::size_t r = 0; r < table.rowCount(); ++r) {
        std::uint64_t h = 0;
        bool hasNull = false;
        for (int c : columns) {
            const Value &v = table.row(r)[static_cast<std::size_t>(c)];
            if (v.isNull()) {
                hasNull = true; // a null equals nothing
                break;
            }
            TextKey::foldInto(v.asText(), key);
            h = combine(h, std::hash<std::string_view>{}(key));
        }
        if (hasNull)
            continue;
        const auto [group, added] = index->groupOf.tryEmplace(h, static_cast<std::uint32_t>(counts.size()));
        if (added)
            counts.push_back(0);
        ++counts[group];
        groupOfRow[r] = group;
    }
    index->groupStart.resize(counts.size() + 1, 0);
    for (std::size_t g = 0; g < counts.size(); ++g)
        index->groupStart[g + 1] = index->groupStart[g] + counts[g];
    index->rows.resize(index->groupStart.back());
    std::vector<std::uint32_t> fill(index->groupStart.begin(), index->groupStart.end() - 1);
    for (std::size_t r = 0; r < groupOfRow.size(); ++r)
        if (groupOfRow[r] != none)
            index->rows[fill[groupOfRow[r]]++] = static_cast<std::uint32_t>(r);
    return index;
}

} // namespace

struct Database::Impl {
    std::string path;
    std::u16string password;
    EngineOptions options;
    FileId fileId;
    std::unique_ptr<JetFile> file;
    std::map<std::string, std::shared_ptr<StoredTable>> tables; // by table name as stored
    std::uint64_t statements = 0;
    bool pinned = false;
    // The last few statements parsed: a load runs the same two texts thousands of times.
    std::vector<std::pair<QString, Statement>> parsed;

    const Statement &parse(const QString &text) {
        for (const auto &[t, st] : parsed)
            if (t == text)
                return st;
        constexpr std::size_t kKept = 8;
        if (parsed.size() == kKept)
            parsed.erase(parsed.begin());
        Statement st = StatementParser::parse(text); // throws before anything is kept
        parsed.emplace_back(text, std::move(st));
        return parsed.back().second;
    }

    // Looks at the file; opens it anew when it is not the one read before.
    void refresh() {
        if (file && pinned)
            return;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            if (errno == ENOENT || errno == ENOTDIR || (st.st_mode != 0 && !S_ISREG(st.st_mode)))
                throw SqlError(SqlError::Kind::FileNotFound, "Could not find file '" + path + "'.");
            throw SqlError(SqlError::Kind::BadFile, "Cannot open the file '" + path + "'.");
        }
        const FileId id{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
        if (file && id == fileId)
            return;
        file.reset();
        tables.clear();
        try {
            file = JetFile::open(path, password);
        } catch (const PasswordError &) {
            throw SqlError(SqlError::Kind::Password, "Not a valid password.");
        } catch (const JetError &e) {
            throw SqlError(SqlError::Kind::BadFile, e.what());
        }
        fileId = id;
    }

    std::shared_ptr<StoredTable> table(const std::string &name) {
        std::string stored;
        const QString wanted = QString::fromStdString(name);
        for (const auto &t : file->tableNames())
            if (QString::fromStdString(t).compare(wanted, Qt::CaseInsensitive) == 0) {
                stored = t;
                break;
            }
        if (stored.empty())
            throw SqlError(SqlError::Kind::MissingTable,
                           "The Microsoft Jet database engine cannot find the input table or query '" + name +
                               "'.  Make sure it exists and that its name is spelled correctly.");
        if (options.keepTables)
            if (auto it = tables.find(stored); it != tables.end())
                return it->second;
        auto t = std::make_shared<StoredTable>();
        try {
            t->def = file->tableDef(stored);
            t->width = t->def.columns.size();
            // Room for the rows the definition records, the room itself no larger than the
            // file (a damaged count must not set aside gigabytes): counted in values, not bytes.
            const auto fileBytes = static_cast<std::uint64_t>(std::max<off_t>(fileId.size, 0));
            t->cells.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
                std::uint64_t{file->recordedRowCount(stored)} * t->width, fileBytes / sizeof(Value))));
            file->appendRows(stored, t->cells);
        } catch (const JetError &e) {
            throw SqlError(SqlError::Kind::BadFile, e.what());
        }
        if (options.keepTables)
            tables.emplace(stored, t);
        return t;
    }
};

Database::Database(std::string path, std::u16string password, EngineOptions options)
    : impl_(std::make_unique<Impl>()) {
    impl_->path = std::move(path);
    impl_->password = std::move(password);
    impl_->options = options;
    impl_->refresh();
}

Database::~Database() = default;

const std::string &Database::path() const { return impl_->path; }
std::uint64_t Database::statementsRun() const { return impl_->statements; }
void Database::setPinned(bool pinned) { impl_->pinned = pinned; }

ResultSet Database::execute(const QString &text, const Parameters &parameters) {
    ++impl_->statements;
    const Statement st = impl_->parse(text);
    impl_->refresh();
    const std::shared_ptr<StoredTable> table = impl_->table(st.table);
    const TableDef &def = table->def;

    std::vector<Criterion> criteria;
    std::vector<int> whereColumns;
    bool allText = true;
    for (const Condition &cond : st.where) {
        const int column = findColumn(def, cond.column);
        Value value;
        if (const auto *t = std::get_if<TextLiteral>(&cond.value)) {
            value = Value::text(t->utf8);
        } else if (const auto *n = std::get_if<NumberLiteral>(&cond.value)) {
            value = Value::dbl(n->value);
        } else {
            const auto &name = std::get<Parameter>(cond.value).name;
            const auto it = std::find_if(parameters.begin(), parameters.end(), [&](const auto &p) {
                return QString::fromStdString(p.first).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0;
            });
            if (it == parameters.end())
                throw SqlError(SqlError::Kind::MissingParameter, "No value given for one or more required parameters.");
            value = it->second;
        }
        criteria.push_back(makeCriterion(column, def.columns[static_cast<std::size_t>(column)].type, value));
        whereColumns.push_back(column);
        allText = allText && criteria.back().text;
    }
    const int orderColumn = st.orderBy ? findColumn(def, st.orderBy->column) : -1;

    std::vector<const Value *> rows;
    std::string scratch;
    const auto keep = [&](std::span<const Value> row) {
        for (const Criterion &c : criteria)
            if (!matches(row, c, scratch))
                return false;
        return true;
    };
    const bool never = std::any_of(criteria.begin(), criteria.end(), [](const Criterion &c) { return c.never; });
    if (never) {
        // compared with Null: nothing matches
    } else if (impl_->options.useIndexes && !criteria.empty() && allText) {
        auto &slot = table->indexes[whereColumns];
        if (!slot)
            slot = buildIndex(*table, whereColumns);
        std::uint64_t h = 0;
        for (const Criterion &c : criteria)
            h = combine(h, std::hash<std::string_view>{}(c.key));
        if (const std::uint32_t *group = slot->groupOf.lookup(h))
            for (auto i = slot->groupStart[*group]; i < slot->groupStart[*group + 1]; ++i) {
                const auto row = table->row(slot->rows[i]);
                if (keep(row))
                    rows.push_back(row.data());
            }
    } else {
        for (std::size_t r = 0; r < table->rowCount(); ++r)
            if (const auto row = table->row(r); keep(row))
                rows.push_back(row.data());
    }

    if (orderColumn >= 0) {
        const auto c = static_cast<std::size_t>(orderColumn);
        const bool descending = st.orderBy->descending;
        std::stable_sort(rows.begin(), rows.end(), [&](const Value *a, const Value *b) {
            const int r = compareValues(a[c], b[c]);
            return descending ? r > 0 : r < 0;
        });
    }
    const TableDef *defPtr = &table->def;
    return ResultSet(std::shared_ptr<const void>(table), defPtr, std::move(rows));
}

} // namespace jet::sql
