#include "Format.h"

namespace jet::format {

std::optional<ColumnType> columnTypeOf(std::uint8_t storedType) {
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
