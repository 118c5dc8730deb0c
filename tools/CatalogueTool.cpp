#include "CatalogueTool.h"

#include "BuildCommand.h"
#include "ExportCommand.h"

#include "catalogue/CatalogueSettings.h"
#include "platform/ado/FileName.h"

#include <QCommandLineParser>

#include <ostream>

namespace tooling {

namespace {

const char *const kToolHelp = R"(Usage: orvalin-catalogue COMMAND [options]

Builds the reader's catalogue database from TSV files, exports a database to
them, and runs the reader's catalogue loading and address lookup.

Commands:
  build DIR -o FILE    Make the Jet 4 file FILE from the tables DIR/NAME.tsv.
  export FILE -o DIR   Write every user table of FILE to DIR/NAME.tsv.
  show [-d FILE]       Print the catalogue tree as the reader loads it.
  lookup [-d FILE] NAME  Print the address of son entry NAME.
  check [-d FILE | DIR]  Check a catalogue's rules (unique son names, web
                       addresses, every entry under an existing branch).

Options:
  -h, --help           Show this help; 'orvalin-catalogue COMMAND --help' for a command.

Exit status: 0 done, 1 failed (message on stderr, nothing written), 2 wrong usage.

Settings: the database password is the line password=VALUE in section
[catalogue] of orvalin.conf, looked for in $XDG_CONFIG_HOME/orvalin, each of
$XDG_CONFIG_DIRS/orvalin, then the program's folder; the first file found
decides, and without that line there is no password. VALUE is the rest of the
line taken literally (no quotes, escapes or comments; blanks kept) without its
line break: at most 20 characters, none above U+FFFF, no NUL or other control
character but tab. The file is UTF-8 text of at most 64 KB holding blank lines,
comments (# or ;), [section] lines and key=value lines; anything else is an
error naming the file and the line.

Paths are taken byte for byte as given; a backslash is part of a name.
)";

const char *const kBuildHelp = R"(Usage: orvalin-catalogue build DIR -o FILE

Makes the Jet 4 (Access) file FILE with one table per DIR/NAME.tsv, tables in
byte order of their file names, rows in file order. FILE gets the database
password of the setting, or none when there is no setting.

Options:
  -o, --output FILE    The database file to write (required).
  -h, --help           Show this help.

TSV files:
  UTF-8; a leading byte order mark is skipped. Fields are separated by tabs,
  lines end in LF or CRLF; any other carriage return must be written \r.
  The first line names the columns, each 'name' or 'name:type', the type after
  the last colon, one of:
    text (the default, up to 255 characters), memo, boolean, byte, integer,
    long, double, datetime
  Column and table names are unique ignoring letter case.
  Cells: \N alone is null; \\, \t, \n, \r stand for backslash, tab, line feed
  and carriage return, any other backslash is an error. boolean is true or
  false; byte, integer and long are whole decimal numbers in their range;
  datetime is 2010-10-22 or 2010-10-22T08:30:00 (years 0100 to 9999).
  Errors are reported as FILE:LINE:FIELD: reason, fields counted from 1.
)";

const char *const kExportHelp = R"(Usage: orvalin-catalogue export FILE -o DIR

Writes every user table of the Jet file FILE (Access 2000 to 2019, .mdb or
unencrypted .accdb) to DIR/NAME.tsv (DIR is made when missing), in the format
'orvalin-catalogue build --help' describes. FILE is opened with the database
password of the setting.

Options:
  -o, --output DIR     The folder to write to (required).
  -h, --help           Show this help.

Types: text, memo, boolean, byte, integer, long, double and datetime stay as
they are; single becomes double (its shortest text); currency and decimal
become text holding their exact decimal value, and so does a big integer
(Large Number); GUID becomes text ({...}); binary and OLE become memo holding
the bytes in lowercase hex. Attachment and multi-value (complex) columns are
written as their stored reference, a long: the files they hold are not
exported. A datetime is written to the second, the date alone at midnight.
)";

int usageError(std::ostream &err, const QString &message, const char *help) {
    err << "orvalin-catalogue: " << ado::FileName::encode(message) << "\n\n" << help;
    return CatalogueTool::kUsage;
}

std::u16string passwordSetting() {
    return CatalogueSettings::databasePassword().value_or(QString()).toStdU16String();
}

} // namespace

int CatalogueTool::run(const QStringList &arguments, std::ostream &out, std::ostream &err) {
    const QString program = arguments.value(0, QStringLiteral("orvalin-catalogue"));
    if (arguments.size() < 2)
        return usageError(err, QStringLiteral("no command given"), kToolHelp);

    const QString command = arguments.at(1);
    if (command == QLatin1String("-h") || command == QLatin1String("--help")) {
        if (arguments.size() > 2)
            return usageError(err, QStringLiteral("--help takes no arguments"), kToolHelp);
        out << kToolHelp;
        return kOk;
    }
    const bool isBuild = command == QLatin1String("build");
    if (!isBuild && command != QLatin1String("export"))
        return usageError(err, QStringLiteral("unknown command '%1'").arg(command), kToolHelp);
    const char *help = isBuild ? kBuildHelp : kExportHelp;

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                          QStringLiteral("path"));
    parser.addOption(helpOption);
    parser.addOption(outputOption);
    if (!parser.parse(QStringList{program} + arguments.mid(2)))
        return usageError(err, command + QStringLiteral(": ") + parser.errorText(), help);
    if (parser.isSet(helpOption)) {
        out << help;
        return kOk;
    }
    const QStringList inputs = parser.positionalArguments();
    const QString inputName = isBuild ? QStringLiteral("DIR") : QStringLiteral("FILE");
    if (inputs.isEmpty())
        return usageError(err, command + QStringLiteral(": missing ") + inputName, help);
    if (inputs.size() > 1)
        return usageError(err, command + QStringLiteral(": unexpected argument '%1'").arg(inputs.at(1)), help);
    const QStringList outputs = parser.values(outputOption);
    if (outputs.size() != 1 || outputs.first().isEmpty())
        return usageError(err, command + QStringLiteral(": give -o ") +
                                   (isBuild ? QStringLiteral("FILE") : QStringLiteral("DIR")) +
                                   QStringLiteral(" once"),
                          help);

    try {
        const std::u16string password = passwordSetting();
        const std::string input = ado::FileName::encode(inputs.first());
        const std::string output = ado::FileName::encode(outputs.first());
        if (isBuild)
            BuildCommand::run(input, output, password);
        else
            ExportCommand::run(input, output, password);
    } catch (const std::exception &e) {
        err << e.what() << '\n';
        return kFailed;
    }
    return kOk;
}

} // namespace tooling
