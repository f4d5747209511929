#ifndef CSVTABLE_H
#define CSVTABLE_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A CSV text (UTF-8) read into records, each with the line it starts on, by libcsv. Quoted
// fields may hold separators, doubled quotes and line breaks; blank lines are skipped. A quote
// that is never closed makes the record it opens, and everything after it, unreadable.
class CsvTable
{
public:
    struct Record
    {
        int line = 0;
        QStringList fields;
    };

    // Called now and then with the bytes read so far; false stops the reading.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    // False when the progress stopped it or libcsv ran out of memory.
    bool read(const QByteArray &utf8, const Progress &progress = {});

    QList<Record> records;
    // The line of a record whose quote is never closed; 0 when there is none.
    int unclosedQuoteLine = 0;

    // The field quoted for writing: in quotes, its quotes doubled.
    static QByteArray quoted(const QString &field);
};

#endif // CSVTABLE_H
