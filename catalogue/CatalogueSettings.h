#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <string>

// The program's settings file, orvalin.conf (INI). It holds one setting: the
// catalogue's database password, key catalogue/password.
class CatalogueSettings {
public:
    // Where orvalin.conf is looked for, first match wins:
    // $XDG_CONFIG_HOME/orvalin (default ~/.config/orvalin), each of
    // $XDG_CONFIG_DIRS/orvalin (default /etc/xdg/orvalin), then the running
    // program's own folder so that a build tree finds the copy beside its binaries.
    static QStringList searchPath();

    // The password from the first existing file of `files`; absent when none
    // exists or that file has no such key. Throws SettingsError when the file
    // that exists cannot be read or parsed.
    static std::optional<QString> databasePassword(const QStringList &files);
    static std::optional<QString> databasePassword() { return databasePassword(searchPath()); }
};

// A settings file that exists but cannot be used. The message names the file,
// never a value from it.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
