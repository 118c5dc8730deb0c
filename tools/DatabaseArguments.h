#pragma once

#include <QStringList>

#include <optional>
#include <string>

namespace tooling {

// The options that show, lookup and check share: -h/--help and -d/--database FILE.
struct DatabaseArguments {
    bool help = false;
    std::optional<QString> file; // -d FILE as given
    QStringList positional;
    std::string error; // wrong usage: what went wrong, as bytes to print; the rest is then unset

    // `arguments` as main receives them: program, command, then the command's own.
    static DatabaseArguments parse(const QStringList &arguments);
};

} // namespace tooling
