#pragma once

#include <QStringList>

#include <iosfwd>

namespace tooling {

// orvalin-catalogue show and lookup: the window's own loading and address
// lookup, run from the command line. Failures print as the error box shows
// them and exit 1; wrong usage exits 2.
class ShowLookup {
public:
    static bool handles(const QString &command);
    // The Data Source for `-d FILE`: a Linux path, every byte as the user gave it
    // (FileName text), made absolute against the working folder.
    static QString fileDataSource(const QString &file);
    // `arguments` as main receives them: program, command, then the command's own.
    // `outIsTerminal`: names are escaped for a terminal (TerminalText) instead of written as stored.
    static int run(const QStringList &arguments, std::ostream &out, std::ostream &err, bool outIsTerminal = false);

    // show [-d FILE]: every node on its own line, two blanks per level, written in blocks.
    static int show(const QStringList &arguments, std::ostream &out, std::ostream &err, bool outIsTerminal = false);
    // lookup [-d FILE] NAME: the address of son entry NAME.
    static int lookup(const QStringList &arguments, std::ostream &out, std::ostream &err, bool outIsTerminal = false);
};

} // namespace tooling
