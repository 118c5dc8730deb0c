#include "Variant.h"

#include "EVariantTypeCastError.h"

#include <QDateTime>

#include <cmath>

namespace ado {

namespace {

// FloatToStr's shape: 15 significant digits, exponent as "E-5" / "E20".
QString floatText(double v) {
    QString s = QString::number(v, 'g', 15);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e < 0)
        return s;
    QString mantissa = s.left(e);
    QString exponent = s.mid(e + 1);
    const bool negative = exponent.startsWith(QLatin1Char('-'));
    if (exponent.startsWith(QLatin1Char('+')) || negative)
        exponent.remove(0, 1);
    while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
        exponent.remove(0, 1);
    return mantissa + QLatin1Char('E') + (negative ? QStringLiteral("-") : QString()) + exponent;
}

QString dateText(double days) {
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    const double whole = std::trunc(days);
    const double fraction = std::fabs(days - whole);
    const qint64 seconds = std::llround(fraction * 86400.0);
    const QDateTime t = epoch.addDays(static_cast<qint64>(whole)).addSecs(seconds);
    return seconds == 0 ? t.toString(QStringLiteral("yyyy-MM-dd")) : t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

Variant Variant::null() { return {Type::Null, std::monostate{}}; }
Variant Variant::smallint(std::int16_t v) { return {Type::Smallint, std::int64_t{v}}; }
Variant Variant::integer(std::int32_t v) { return {Type::Integer, std::int64_t{v}}; }
Variant Variant::single(float v) { return {Type::Single, double{v}}; }
Variant Variant::dbl(double v) { return {Type::Double, v}; }
Variant Variant::currency(std::int64_t tenThousandths) { return {Type::Currency, tenThousandths}; }
Variant Variant::date(double oleDays) { return {Type::Date, oleDays}; }
Variant Variant::oleStr(QString v) { return {Type::OleStr, std::move(v)}; }
Variant Variant::oleStrFromUtf8(std::string utf8) { return {Type::OleStr, std::move(utf8)}; }
Variant Variant::boolean(bool v) { return {Type::Boolean, v}; }
Variant Variant::byte(std::uint8_t v) { return {Type::Byte, std::int64_t{v}}; }
Variant Variant::int64(std::int64_t v) { return {Type::Int64, v}; }
Variant Variant::string(std::string utf8) { return {Type::String, std::move(utf8)}; }

Variant Variant::fromJet(const jet::Value &value) {
    using K = jet::Value::Kind;
    switch (value.kind()) {
    case K::Null: return null();
    case K::Text: return oleStrFromUtf8(value.asText());
    case K::Boolean: return boolean(value.asBoolean());
    case K::Byte: return byte(value.asByte());
    case K::Integer: return smallint(value.asInteger());
    case K::Long: return integer(value.asLong());
    case K::Single: return single(value.asSingle());
    case K::Double: return dbl(value.asDouble());
    case K::Currency: return currency(value.asCurrency().tenThousandths);
    case K::Decimal: return dbl(QString::fromStdString(value.asDecimal().text).toDouble());
    case K::DateTime: return date(value.asDateTime().days);
    case K::Bytes: return string(value.asBytes().data);
    case K::BigInt: return int64(value.asBigInt());
    }
    return null();
}

const char *Variant::typeName(Type type) {
    switch (type) {
    case Type::Empty: return "Empty";
    case Type::Null: return "Null";
    case Type::Smallint: return "Smallint";
    case Type::Integer: return "Integer";
    case Type::Single: return "Single";
    case Type::Double: return "Double";
    case Type::Currency: return "Currency";
    case Type::Date: return "Date";
    case Type::OleStr: return "OleStr";
    case Type::Boolean: return "Boolean";
    case Type::Byte: return "Byte";
    case Type::Int64: return "Int64";
    case Type::String: return "String";
    }
    return "Unknown";
}

bool Variant::isIntegral() const {
    switch (type_) {
    case Type::Smallint:
    case Type::Integer:
    case Type::Byte:
    case Type::Int64:
    case Type::Boolean:
        return true;
    default:
        return false;
    }
}

QString Variant::textForm(const char *targetType) const {
    switch (type_) {
    case Type::Empty: return {};
    case Type::Null: throw EVariantTypeCastError("Null", targetType);
    case Type::Smallint:
    case Type::Integer:
    case Type::Byte:
    case Type::Int64: return QString::number(std::get<std::int64_t>(storage_));
    case Type::Single:
    case Type::Double: return floatText(std::get<double>(storage_));
    case Type::Currency: return floatText(static_cast<double>(std::get<std::int64_t>(storage_)) / 10000.0);
    case Type::Date: return dateText(std::get<double>(storage_));
    case Type::Boolean: return std::get<bool>(storage_) ? QStringLiteral("True") : QStringLiteral("False");
    case Type::OleStr:
        if (const auto *utf8 = std::get_if<std::string>(&storage_))
            return QString::fromStdString(*utf8);
        return std::get<QString>(storage_);
    case Type::String: return QString::fromStdString(std::get<std::string>(storage_));
    }
    throw EVariantTypeCastError(typeName(type_), targetType);
}

std::string Variant::toNarrow() const {
    if (const auto *utf8 = std::get_if<std::string>(&storage_))
        return *utf8; // String, or OleStr as the engine delivered it
    return textForm("String").toStdString();
}

std::u16string Variant::toWide() const {
    return textForm("OleStr").toStdU16String();
}

double Variant::toDouble() const {
    switch (type_) {
    case Type::Empty: return 0;
    case Type::Null: throw EVariantTypeCastError("Null", "Double");
    case Type::Single:
    case Type::Double:
    case Type::Date: return std::get<double>(storage_);
    case Type::Currency: return static_cast<double>(std::get<std::int64_t>(storage_)) / 10000.0;
    case Type::Boolean: return std::get<bool>(storage_) ? -1.0 : 0.0;
    case Type::OleStr:
    case Type::String: {
        bool ok = false;
        const double v = textForm("Double").trimmed().toDouble(&ok);
        if (!ok)
            throw EVariantTypeCastError(typeName(type_), "Double");
        return v;
    }
    default: return static_cast<double>(std::get<std::int64_t>(storage_));
    }
}

Variant operator+(const Variant &a, const Variant &b) {
    using T = Variant::Type;
    if (a.isNull() || b.isNull())
        return Variant::null();
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    if (a.isText() && b.isText()) {
        if (a.type() == T::String && b.type() == T::String)
            return Variant::string(a.toNarrow() + b.toNarrow());
        return Variant::oleStr(a.textForm("OleStr") + b.textForm("OleStr"));
    }
    if (a.isIntegral() && b.isIntegral() && a.type() != T::Boolean && b.type() != T::Boolean)
        return Variant::int64(std::get<std::int64_t>(a.storage_) + std::get<std::int64_t>(b.storage_));
    // Text meeting a number is converted to Double, the sum's type.
    return Variant::dbl(a.toDouble() + b.toDouble());
}

jet::Value Variant::toJet() const {
    switch (type_) {
    case Type::Empty:
    case Type::Null: return jet::Value::null();
    case Type::Smallint:
    case Type::Integer:
    case Type::Byte:
    case Type::Int64: return jet::Value::dbl(static_cast<double>(std::get<std::int64_t>(storage_)));
    case Type::Single:
    case Type::Double: return jet::Value::dbl(std::get<double>(storage_));
    case Type::Currency: return jet::Value::currency({std::get<std::int64_t>(storage_)});
    case Type::Date: return jet::Value::dateTime({std::get<double>(storage_)});
    case Type::Boolean: return jet::Value::boolean(std::get<bool>(storage_));
    case Type::OleStr: return jet::Value::text(toNarrow());
    case Type::String: return jet::Value::text(std::get<std::string>(storage_));
    }
    return jet::Value::null();
}

} // namespace ado
