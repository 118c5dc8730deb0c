#include "CatalogueSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString kFileName = QStringLiteral("orvalin.conf");

QString settingsFileIn(const QString &configDir) {
    return QDir(configDir).filePath(QStringLiteral("orvalin/") + kFileName);
}

} // namespace

QStringList CatalogueSettings::searchPath() {
    QStringList files;

    // Per the XDG base directory rules, unset and empty mean the default.
    QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.config");
    files << settingsFileIn(home);

    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/etc/xdg");
    for (const QString &dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        files << settingsFileIn(dir);

    if (QCoreApplication::instance())
        files << QDir(QCoreApplication::applicationDirPath()).filePath(kFileName);
    return files;
}

std::optional<QString> CatalogueSettings::databasePassword(const QStringList &files) {
    for (const QString &file : files) {
        if (!QFileInfo(file).isFile())
            continue;
        QSettings settings(file, QSettings::IniFormat);
        const QVariant value = settings.value(QStringLiteral("catalogue/password"));
        if (settings.status() != QSettings::NoError)
            throw SettingsError(file.toStdString() + ": cannot read the settings file");
        if (!value.isValid())
            return std::nullopt;
        // QSettings reads an unquoted value with commas as a list; the password is one string.
        if (value.typeId() == QMetaType::QStringList)
            return value.toStringList().join(QLatin1Char(','));
        return value.toString();
    }
    return std::nullopt;
}
