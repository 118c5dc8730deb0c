#include "Criteria.h"

#include "SqlError.h"
#include "TextKey.h"

#include <QString>

#include <algorithm>

namespace jet::sql {

bool isTextColumn(ColumnType t) { return t == ColumnType::Text || t == ColumnType::Memo; }

static bool isNumericColumn(ColumnType t) {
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

namespace {
[[noreturn]] void mismatch() { throw SqlError(SqlError::Kind::TypeMismatch, "Data type mismatch in criteria expression."); }
} // namespace


void makeCriterion(Criterion &c, int column, ColumnType type, const Value &value) {
    c.column = column;
    c.text = false;
    c.never = false;
    c.key.clear();
    c.given.clear();
    c.number = 0;
    if (value.isNull()) {
        c.never = true;
        return;
    }
    if (isTextColumn(type)) {
        if (value.kind() != Value::Kind::Text)
            mismatch();
        c.text = true;
        TextKey::foldInto(value.asText(), c.key);
        c.given.assign(value.asText());
        return;
    }
    if (isNumericColumn(type) || type == ColumnType::DateTime || type == ColumnType::Boolean) {
        const auto n = numberOf(value);
        if (!n)
            mismatch();
        c.number = type == ColumnType::Boolean ? (*n != 0 ? -1.0 : 0.0) : *n;
        return;
    }
    mismatch();
}

bool matches(const ColumnStore &rows, std::size_t r, const Criterion &c, std::string &scratch) {
    if (c.never)
        return false;
    const auto column = static_cast<std::size_t>(c.column);
    if (rows.isNull(r, column))
        return false;
    if (c.text) {
        const std::string_view text = rows.text(r, column);
        if (text == c.given)
            return true; // the same text: the same key
        TextKey::foldInto(text, scratch);
        return scratch == c.key;
    }
    const auto n = numberOf(rows.stored(r, column));
    return n && *n == c.number;
}

namespace {

int compareTexts(std::string_view a, std::string_view b, std::string &scratchA, std::string &scratchB) {
    TextKey::foldInto(a, scratchA);
    TextKey::foldInto(b, scratchB);
    const int c = scratchA.compare(scratchB);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compareNulls(bool aNull, bool bNull) { return aNull == bNull ? 0 : (aNull ? -1 : 1); }

} // namespace

int compareValues(const Value &a, const Value &b) {
    if (a.isNull() || b.isNull())
        return compareNulls(a.isNull(), b.isNull());
    if (a.kind() == Value::Kind::Text && b.kind() == Value::Kind::Text) {
        std::string x, y;
        return compareTexts(a.asText(), b.asText(), x, y);
    }
    if (a.kind() == Value::Kind::Bytes && b.kind() == Value::Kind::Bytes) {
        const int c = a.asBytes().data.compare(b.asBytes().data);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const double x = numberOf(a).value_or(0), y = numberOf(b).value_or(0);
    return x < y ? -1 : (x > y ? 1 : 0);
}

int compareRows(const ColumnStore &rows, std::size_t column, std::size_t a, std::size_t b, std::string &scratchA,
                std::string &scratchB) {
    if (!rows.isText(column))
        return compareValues(rows.stored(a, column), rows.stored(b, column));
    const bool aNull = rows.isNull(a, column), bNull = rows.isNull(b, column);
    if (aNull || bNull)
        return compareNulls(aNull, bNull);
    return compareTexts(rows.text(a, column), rows.text(b, column), scratchA, scratchB);
}

void sortRows(const ColumnStore &rows, std::size_t column, bool descending, std::vector<std::uint32_t> &order) {
    const std::size_t n = order.size();
    std::vector<std::uint32_t> at(n); // positions into order and the keys
    for (std::size_t i = 0; i < n; ++i)
        at[i] = static_cast<std::uint32_t>(i);
    std::vector<bool> null(n);
    const auto sortBy = [&](auto compare) {
        std::stable_sort(at.begin(), at.end(), [&](std::uint32_t x, std::uint32_t y) {
            const int c = null[x] || null[y] ? compareNulls(null[x], null[y]) : compare(x, y);
            return descending ? c > 0 : c < 0;
        });
        std::vector<std::uint32_t> sorted(n);
        for (std::size_t i = 0; i < n; ++i)
            sorted[i] = order[at[i]];
        order = std::move(sorted);
    };
    if (rows.isText(column)) {
        std::string keys, folded;
        std::vector<std::size_t> ends(n);
        for (std::size_t i = 0; i < n; ++i) {
            null[i] = rows.isNull(order[i], column);
            if (!null[i]) {
                TextKey::foldInto(rows.text(order[i], column), folded);
                keys += folded;
            }
            ends[i] = keys.size();
        }
        const auto key = [&](std::uint32_t i) {
            const std::size_t begin = i == 0 ? 0 : ends[i - 1];
            return std::string_view(keys).substr(begin, ends[i] - begin);
        };
        sortBy([&](std::uint32_t x, std::uint32_t y) {
            const int c = key(x).compare(key(y));
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        });
        return;
    }
    std::vector<double> numbers(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Value &v = rows.stored(order[i], column);
        null[i] = v.isNull();
        if (!null[i] && (v.kind() == Value::Kind::Text || v.kind() == Value::Kind::Bytes)) {
            // Not a number column: compared value by value, as it always was.
            std::string a, b;
            std::stable_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
                const int c = compareRows(rows, column, x, y, a, b);
                return descending ? c > 0 : c < 0;
            });
            return;
        }
        numbers[i] = null[i] ? 0 : numberOf(v).value_or(0);
    }
    sortBy([&](std::uint32_t x, std::uint32_t y) { return numbers[x] < numbers[y] ? -1 : (numbers[x] > numbers[y] ? 1 : 0); });
}

bool sameName(std::string_view a, std::string_view b) {
    const auto ascii = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    if (ascii(a) && ascii(b)) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
            if (lower(a[i]) != lower(b[i]))
                return false;
        }
        return true;
    }
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
               .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) == 0;
}

int findColumn(const TableDef &def, const std::string &name) {
    for (std::size_t i = 0; i < def.columns.size(); ++i)
        if (sameName(def.columns[i].name, name))
            return static_cast<int>(i);
    throw SqlError(SqlError::Kind::UnknownColumn,
                   "Unknown column '" + name + "' in table '" + def.name + "'.");
}

} // namespace jet::sql
