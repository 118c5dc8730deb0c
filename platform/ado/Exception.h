#pragma once

#include <exception>
#include <string>

namespace ado {

// Base of every failure the data components raise; message() is what the error box shows.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string &message() const { return message_; }
    const char *what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

} // namespace ado
