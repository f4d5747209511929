#ifndef CSVTABLE_H
#define CSVTABLE_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A CSV text (UTF-8) read into records, each with the line it starts on, by libcsv, and handed
// on one at a time, so that only one record is held at once. Quoted fields may hold separators,
// doubled quotes and line breaks; blank lines are skipped. A quote that is never closed makes
// the record it opens, and everything after it, unreadable. Fields and records are bounded, so
// that a file of any shape is read in memory of a few times its size.
class CsvTable
{
public:
    // What may be wrong with one record's text; such a record is still handed on.
    enum TextFault
    {
        NoFault,
        NotUtf8,
        NulByte
    };

    struct Record
    {
        int line = 0;
        QStringList fields;
        TextFault fault = NoFault;
    };

    // Why the reading stopped before the end.
    enum Stop
    {
        NotStopped,
        Stopped, // by the progress or the record sink
        FieldTooLong,
        TooManyFields,
        ParserFailed
    };

    static const int maxFieldBytes;
    static const int maxFields;

    // Called now and then with the bytes read so far; false stops the reading.
    using Progress = std::function<bool(qint64 done, qint64 total)>;
    // Takes each record as it ends; false stops the reading.
    using RecordSink = std::function<bool(const Record &record)>;

    // False when it stopped before the end (see stop and stopLine).
    bool read(const QByteArray &utf8, const RecordSink &sink, const Progress &progress = {});

    Stop stop = NotStopped;
    // The line of the record being read when a bound stopped the reading.
    int stopLine = 0;
    // The line of a record whose quote is never closed; 0 when there is none.
    int unclosedQuoteLine = 0;

    // The field quoted for writing: in quotes, its quotes doubled.
    static QByteArray quoted(const QString &field);
};

#endif // CSVTABLE_H
