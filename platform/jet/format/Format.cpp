#include "Format.h"

namespace jet::format {

std::optional<ColumnType> columnTypeOf(std::uint8_t storedType) {
    if (storedType == kTypeExtendedDateTime)
        return ColumnType::DateTime; // read into the same OLE date (decodeExtendedDateTime)
    const auto type = static_cast<ColumnType>(storedType);
    switch (type) {
    case ColumnType::Boolean: case ColumnType::Byte: case ColumnType::Integer: case ColumnType::Long:
    case ColumnType::Currency: case ColumnType::Single: case ColumnType::Double: case ColumnType::DateTime:
    case ColumnType::Binary: case ColumnType::Text: case ColumnType::Ole: case ColumnType::Memo:
    case ColumnType::Guid: case ColumnType::Decimal: case ColumnType::Complex: case ColumnType::BigInt:
        return type;
    }
    return std::nullopt;
}

std::optional<double> decodeExtendedDateTime(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kExtendedTicks + kExtendedTicksDigits)
        return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t digits) -> std::optional<std::int64_t> {
        std::int64_t v = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (bytes[i] < '0' || bytes[i] > '9')
                return std::nullopt;
            v = v * 10 + (bytes[i] - '0');
        }
        return v;
    };
    const auto days = number(kExtendedDays, kExtendedDaysDigits);
    const auto seconds = number(kExtendedSeconds, kExtendedSecondsDigits);
    const auto ticks = number(kExtendedTicks, kExtendedTicksDigits);
    if (!days || !seconds || !ticks || *days > 3652058 || *seconds >= 86400) // 9999-12-31 at most
        return std::nullopt;
    // An OLE date: whole days from 1899-12-30, the time of day as the fraction, which
    // before that day counts away from zero (-1.25 is 1899-12-29 06:00).
    const double day = static_cast<double>(*days - kDaysFromYearOneToOleEpoch);
    const double time = (static_cast<double>(*seconds) + static_cast<double>(*ticks) / 1e7) / 86400.0;
    return day >= 0 ? day + time : day - time;
}

std::size_t fixedSizeOf(ColumnType type) {
    switch (type) {
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long: return 4;
    case ColumnType::Currency: return 8;
    case ColumnType::Single: return 4;
    case ColumnType::Double: return 8;
    case ColumnType::DateTime: return 8;
    case ColumnType::Guid: return 16;
    case ColumnType::Decimal: return 17;
    case ColumnType::Complex: return 4;
    case ColumnType::BigInt: return 8;
    default: return 0;
    }
}

} // namespace jet::format
