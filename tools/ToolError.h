#pragma once

#include <stdexcept>
#include <string>

namespace tooling {

// A failure of a catalogue command, worded for the user as "where: reason";
// where is a file, or file:line:column for a place in a TSV file.
class ToolError : public std::runtime_error {
public:
    ToolError(const std::string &where, const std::string &reason)
        : std::runtime_error(where + ": " + reason), where_(where), reason_(reason) {}
    ToolError(const std::string &file, int line, int column, const std::string &reason)
        : ToolError(file + ":" + std::to_string(line) + ":" + std::to_string(column), reason) {}

    const std::string &where() const { return where_; }
    const std::string &reason() const { return reason_; }

private:
    std::string where_;
    std::string reason_;
};

} // namespace tooling
