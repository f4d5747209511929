#ifndef PASSWORDIMPORT_H
#define PASSWORDIMPORT_H

#include "CsvTable.h"
#include "EntryDescription.h"

#include <QByteArray>
#include <QList>
#include <QString>

class ItemStore;

// The password entries of another safe's or a browser's CSV export, read whole before anything
// is stored, and then stored into one archive in one transaction. The passwords and
// descriptions read are zeroed when the import goes (or on wipe), whether they were stored or
// not.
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
    // A safe holds thousands of entries; a file of more is not an export of one.
    static const int maxEntries;

    PasswordImport() = default;
    ~PasswordImport();
    PasswordImport(PasswordImport &&) = default;
    PasswordImport(const PasswordImport &) = delete;
    PasswordImport &operator=(const PasswordImport &) = delete;

    // False with error set when the file is too large, cannot be read, is of no known format or
    // goes beyond a bound; false with no error when the progress stopped it.
    bool readFile(const QString &path, const CsvTable::Progress &progress = {});
    // The same for a file's bytes (see decoded).
    bool readBytes(const QByteArray &bytes, const CsvTable::Progress &progress = {});

    // Entries with the title and password of one already in the store, or of one before them,
    // are skipped. The progress is told of each entry stored; false from it stores nothing.
    Outcome storeInto(ItemStore &store, const CsvTable::Progress &progress = {}) const;
    // Zeroes the passwords and descriptions and lets go of the entries.
    void wipe();

    // Whether the bytes are read as GB18030 rather than UTF-8: only when they decode as GB18030
    // without an error and more than half of their runs of non-ASCII bytes are not UTF-8, as in
    // a file a spreadsheet saved here. A UTF-8 file with a few bad bytes stays UTF-8, and the
    // records holding them are unreadable.
    static bool isGb18030(const QByteArray &bytes);
    // The text of a file's bytes: UTF-8 without its byte order mark (a bad byte becomes
    // U+FFFD), or GB18030 as isGb18030 says.
    static QString decoded(const QByteArray &bytes);
    // The record's name, else its URL's host, else "未命名".
    static QString titleFor(const QString &name, const QString &url);

    QString error;
    QString formatName;
    bool readAsGb18030 = false;
    QList<Entry> entries;
    QList<Unreadable> unreadable;

private:
    // readBytes, then wipes bytes.
    bool readAndWipe(QByteArray &bytes, const CsvTable::Progress &progress);
    bool readUtf8AndWipe(QByteArray &utf8, const CsvTable::Progress &progress);
    bool readUtf8(const QByteArray &utf8, const CsvTable::Progress &progress);
    bool takeHeader(const QStringList &header);
    void takeRecord(const CsvTable::Record &record);
    void explainStop(const CsvTable &table);

    QStringList m_header;
    QVector<int> m_parts;
};

#endif // PASSWORDIMPORT_H
