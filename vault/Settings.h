#ifndef SETTINGS_H
#define SETTINGS_H

#include <QString>
#include <QVariant>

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
    // How long the program may go without input before it locks; 0 never locks. A negative or
    // non-number value counts as missing; more than a day counts as a day.
    static int lockAfterIdleSeconds();
    // Whether the archives are encrypted with a master passphrase of the user's rather than
    // defaultArchiveKey. Only this flag is stored, never the passphrase.
    static bool masterPassphraseSet();
    static void setMasterPassphraseSet(bool set);
    // Where the desktop has a tray: whether closing the window hides it there rather than
    // ending the program, and whether minimising the window locks the vault. Off by default.
    static bool closeToTray();
    static void setCloseToTray(bool on);
    static bool lockOnMinimize();
    static void setLockOnMinimize(bool on);

private:
    static QString read(const QString &name, const QString &fallback);
    static bool readFlag(const QString &name);
    static void write(const QString &name, const QVariant &value);
};

#endif // SETTINGS_H
