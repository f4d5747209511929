#ifndef SETTINGS_H
#define SETTINGS_H

#include <QString>

// The program's settings, read from $XDG_CONFIG_HOME/Brisallo/Brisallo.ini.
// A missing key falls back to its built-in default.
class Settings
{
public:
    static QString defaultArchiveKey();
    static QString cloudBaseUrl();
    static QString helpUrl();
    // How long a copied password stays on the clipboard; a value outside 1 s to one day counts
    // as missing.
    static int clipboardClearSeconds();

private:
    static QString read(const QString &name, const QString &fallback);
};

#endif // SETTINGS_H
