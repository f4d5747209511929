#include "TimeText.h"

#include <QLocale>
#include <algorithm>

const QString TimeText::pattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString TimeText::now()
{
    return of(QDateTime::currentDateTime());
}

QString TimeText::of(const QDateTime &time)
{
    return QLocale::c().toString(time, pattern);
}

namespace {
// The number written by the digits of text from position to position + length; -1 when one of
// them is no ASCII digit.
int digitsAt(const QString &text, int position, int length)
{
    int value = 0;
    for (int i = position; i < position + length; ++i) {
        const ushort c = text.at(i).unicode();
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The time of a text exactly as the archives write it ("2024-01-31 09:05:00"); invalid for any
// other text, and for a local time that does not exist as written. The general parser is many
// times slower, and every painted item row reads its time.
QDateTime writtenTime(const QString &text)
{
    if (text.size() != 19 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-') ||
        text.at(10) != QLatin1Char(' ') || text.at(13) != QLatin1Char(':') ||
        text.at(16) != QLatin1Char(':'))
        return {};
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    if (std::min({year, month, day, hour, minute, second}) < 0)
        return {};
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return {};
    const QDateTime written(date, time);
    return written.date() == date && written.time() == time ? written : QDateTime();
}
} // namespace

QDateTime TimeText::parsed(const QString &text)
{
    const QDateTime written = writtenTime(text);
    return written.isValid() ? written : QLocale::c().toDateTime(text, pattern);
}

QDateTime TimeText::fallbackTime()
{
    return parsed(QStringLiteral("2010-01-01 01:01:01"));
}

QDateTime TimeText::timeOf(const QString &text)
{
    const QDateTime time = parsed(text.trimmed());
    return time.isValid() ? time : fallbackTime();
}
