#pragma once

#include <stdexcept>
#include <string>

namespace jet::sql {

// A statement the engine refuses; what() is the description a user reads.
class SqlError : public std::runtime_error {
public:
    enum class Kind {
        Syntax,
        MissingTable,
        UnknownColumn,
        TypeMismatch,
        MissingParameter,
        FileNotFound, // the database file is not there
        Password,     // the database password does not match
        BadFile,      // not a Jet file, or one that cannot be read
    };
    SqlError(Kind kind, const std::string &description) : std::runtime_error(description), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

} // namespace jet::sql
