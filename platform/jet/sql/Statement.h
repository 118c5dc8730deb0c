#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace jet::sql {

struct TextLiteral {
    std::string utf8;
};
struct NumberLiteral {
    double value = 0;
};
struct Parameter {
    std::string name; // without the colon
};
using Operand = std::variant<TextLiteral, NumberLiteral, Parameter>;

struct Condition {
    std::string column;
    Operand value;
};

struct OrderBy {
    std::string column;
    bool descending = false;
};

// select * from table [where column = value {and column = value}] [order by column [asc|desc]]
struct Statement {
    std::string table;
    std::vector<Condition> where;
    std::optional<OrderBy> orderBy;
};

} // namespace jet::sql
