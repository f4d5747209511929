#ifndef SQLITEBLOB_H
#define SQLITEBLOB_H

#include <QObject>
#include <QString>

struct sqlite3;
struct sqlite3_blob;
class SqliteDatabase;

// Incremental access to one BLOB value of one row, so that large contents move in chunks
// instead of being held in memory whole. Create it after the database is open; destroy it
// (or close it) before the database closes and before the transaction ends.
class SqliteBlob : public QObject
{
    Q_OBJECT
public:
    explicit SqliteBlob(SqliteDatabase *database, QObject *parent = nullptr);
    ~SqliteBlob() override;

    // Opens column of the row with the given rowid in table of the main database.
    bool open(const QString &table, const QString &column, qint64 rowId, bool writable);
    void close();

    bool isOpen() const { return m_blob != nullptr; }
    // Size of the value in bytes; 0 when not open.
    qint64 size() const;
    bool read(qint64 offset, char *buffer, int length);
    bool write(qint64 offset, const char *data, int length);

private:
    sqlite3 *m_handle = nullptr;
    sqlite3_blob *m_blob = nullptr;
};

#endif // SQLITEBLOB_H
