#pragma once

#include <QCommandLineOption>
#include <QHash>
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
    // The command's own options among `extra`, by their first name: a flag's
    // list is empty, an option with a value holds each value given.
    QHash<QString, QStringList> options;

    // `arguments` as main receives them: program, command, then the command's own.
    static DatabaseArguments parse(const QStringList &arguments, const QList<QCommandLineOption> &extra = {});
};

} // namespace tooling
