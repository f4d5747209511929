/*
 * Keeps the program's settings in a per-user INI file, which every access opens through a new
 * QSettings object. Getters go through read(), which delivers text, and the number and flag
 * getters check that text before using it. Setters go through write(), which pushes the value out
 * to disk before it returns.
 */
#include "Settings.h"

#include "DurableFile.h"

#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <memory>

namespace {
const QString kMasterPassphraseSet = QStringLiteral("masterPassphraseSet");
const QString kCloseToTray = QStringLiteral("closeToTray");
const QString kLockOnMinimize = QStringLiteral("lockOnMinimize");

std::unique_ptr<QSettings> programSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Brisallo"), QStringLiteral("Brisallo"));
}
} // namespace

QString Settings::read(const QString &name, const QString &fallback)
{
    // The fallback serves a missing key only; a key stored with an empty value reads as empty
    // text.
    return programSettings()->value(name, fallback).toString();
}

// On disk when this returns: the passphrase flag must last before the job that set it is
// marked done.
void Settings::write(const QString &name, const QVariant &value)
{
    const std::unique_ptr<QSettings> settings = programSettings();
    settings->setValue(name, value);
    // setValue() only changes the value in memory, so the file has to be written here before it
    // can be synced below.
    settings->sync();
    DurableFile::sync(settings->fileName());
    // The folder is synced after the file because a newly created or replaced file also depends on
    // its directory entry.
    DurableFile::sync(QFileInfo(settings->fileName()).absolutePath());
}

QString Settings::defaultArchiveKey()
{
    return read(QStringLiteral("defaultArchiveKey"), QStringLiteral("Tx4hW"));
}

QString Settings::cloudBaseUrl()
{
    return read(QStringLiteral("cloudBaseUrl"), QStringLiteral("http://127.0.0.1:10087/kestrova/"));
}

QString Settings::helpUrl()
{
    return read(QStringLiteral("helpUrl"),
                QStringLiteral("http://127.0.0.1:10087/zorvan/zorvan.html"));
}

int Settings::clipboardClearSeconds()
{
    const int fallback = 30;
    const int oneDay = 24 * 60 * 60;
    bool valid = false;
    const int seconds =
        read(QStringLiteral("clipboardClearSeconds"), QString::number(fallback)).toInt(&valid);
    // Out-of-range values are replaced, not clamped: 0, -5, 90000 and "abc" all give 30, while
    // 86400 is still accepted.
    return valid && seconds > 0 && seconds <= oneDay ? seconds : fallback;
}

int Settings::lockAfterIdleSeconds()
{
    const int fallback = 300;
    const int oneDay = 24 * 60 * 60;
    bool valid = false;
    const int seconds =
        read(QStringLiteral("lockAfterIdleSeconds"), QString::number(fallback)).toInt(&valid);
    // Here a large value is capped: 100000 gives 86400, -1 or "abc" gives 300, and 0 passes
    // through.
    return valid && seconds >= 0 ? std::min(seconds, oneDay) : fallback;
}

bool Settings::readFlag(const QString &name)
{
    // Matches the text a stored bool gets in the INI file. The comparison is exact, so "True" or
    // "1" written by hand reads as off.
    return read(name, QStringLiteral("false")) == QLatin1String("true");
}

bool Settings::masterPassphraseSet()
{
    return readFlag(kMasterPassphraseSet);
}

void Settings::setMasterPassphraseSet(bool set)
{
    write(kMasterPassphraseSet, set);
}

bool Settings::closeToTray()
{
    return readFlag(kCloseToTray);
}

void Settings::setCloseToTray(bool on)
{
    write(kCloseToTray, on);
}

bool Settings::lockOnMinimize()
{
    return readFlag(kLockOnMinimize);
}

void Settings::setLockOnMinimize(bool on)
{
    write(kLockOnMinimize, on);
}
