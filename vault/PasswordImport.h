#ifndef PASSWORDIMPORT_H
#define PASSWORDIMPORT_H

#include "CsvTable.h"
#include "EntryDescription.h"

#include <QByteArray>
#include <QList>
#include <QString>

class ItemStore;

// The password entries of another safe's or a browser's CSV export, read whole before anything
// is stored, and then stored into one archive in one transaction.
class PasswordImport
{
public:
    struct Entry
    {
        int line = 0;
        QString title;
        QString password;
        EntryDescription description;
    };

    struct Unreadable
    {
        int line = 0;
        QString reason;
    };

    // What storing did: nothing at all unless stored.
    struct Outcome
    {
        bool stored = false;
        int added = 0;
        int skipped = 0; // the same title and password were there already
    };

    static const qint64 maxFileSize;

    // False with error set when the file is too large, cannot be read or is of no known format.
    bool readFile(const QString &path, const CsvTable::Progress &progress = {});
    // The same for a file's bytes: UTF-8, with or without a byte order mark, or else GB18030.
    bool readBytes(const QByteArray &bytes, const CsvTable::Progress &progress = {});

    // Entries with the title and password of one already in the store, or of one before them,
    // are skipped.
    Outcome storeInto(ItemStore &store) const;

    // The text of a file's bytes, decoded as readBytes does.
    static QString decoded(const QByteArray &bytes);
    // The record's name, else its URL's host, else "未命名".
    static QString titleFor(const QString &name, const QString &url);

    QString error;
    QString formatName;
    QList<Entry> entries;
    QList<Unreadable> unreadable;

private:
    bool readRecords(const QList<CsvTable::Record> &records);
};

#endif // PASSWORDIMPORT_H
