#include "DatabaseArguments.h"

#include "platform/ado/FileName.h"

#include <QCommandLineParser>

namespace tooling {

DatabaseArguments DatabaseArguments::parse(const QStringList &arguments, const QList<QCommandLineOption> &extra) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption databaseOption({QStringLiteral("d"), QStringLiteral("database")}, QString(),
                                            QStringLiteral("file"));
    parser.addOption(helpOption);
    parser.addOption(databaseOption);
    for (const QCommandLineOption &option : extra)
        parser.addOption(option);
    DatabaseArguments parsed;
    if (!parser.parse(QStringList{arguments.value(0)} + arguments.mid(2))) {
        parsed.error = ado::FileName::encode(parser.errorText());
        return parsed;
    }
    const QStringList files = parser.values(databaseOption);
    if (files.size() > 1 || (files.size() == 1 && files.first().isEmpty())) {
        parsed.error = "give -d FILE at most once";
        return parsed;
    }
    parsed.help = parser.isSet(helpOption);
    if (!files.isEmpty())
        parsed.file = files.first();
    parsed.positional = parser.positionalArguments();
    for (const QCommandLineOption &option : extra)
        if (parser.isSet(option))
            parsed.options.insert(option.names().first(),
                                  option.valueName().isEmpty() ? QStringList() : parser.values(option));
    return parsed;
}

} // namespace tooling
