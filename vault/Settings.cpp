#include "Settings.h"

#include <QSettings>

QString Settings::read(const QString &name, const QString &fallback)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brisallo"),
                       QStringLiteral("Brisallo"));
    return settings.value(name, fallback).toString();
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
    return valid && seconds > 0 && seconds <= oneDay ? seconds : fallback;
}
