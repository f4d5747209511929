#ifndef TIMETEXT_H
#define TIMETEXT_H

#include <QDateTime>
#include <QString>

// The text of a time as archives store it and the phone sends it ("2024-01-31 09:05:00").
// Time texts are stored, sent and compared, so they are always written and read with the C
// locale's digits, whatever the user's locale.
class TimeText
{
public:
    static const QString pattern;

    static QString now();
    static QString of(const QDateTime &time);
    // Invalid when text is not a time text.
    static QDateTime parsed(const QString &text);
    // The time of text, surrounding blanks ignored; fallbackTime() when it is no time text.
    static QDateTime timeOf(const QString &text);
    static QDateTime fallbackTime();
};

#endif // TIMETEXT_H
