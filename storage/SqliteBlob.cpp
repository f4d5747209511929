/*
 * Moves bytes in and out of one stored value through a SQLite blob handle that open() takes and
 * close() gives back, within the size the value already has, since this interface cannot grow it.
 */
#include "SqliteBlob.h"

#include "SqliteDatabase.h"

#include <sqlite3.h>

SqliteBlob::SqliteBlob(SqliteDatabase *database, QObject *parent)
    : QObject(parent), m_handle(database ? database->handle() : nullptr)
{
}

SqliteBlob::~SqliteBlob()
{
    close();
}

bool SqliteBlob::open(const QString &table, const QString &column, qint64 rowId, bool writable)
{
    close();
    if (!m_handle)
        return false;
    if (sqlite3_blob_open(m_handle, "main", table.toUtf8().constData(), column.toUtf8().constData(),
                          rowId, writable ? 1 : 0, &m_blob) == SQLITE_OK)
        return true;
    // A failed open may still hand back a handle that has to be released.
    close();
    return false;
}

void SqliteBlob::close()
{
    if (m_blob)
        sqlite3_blob_close(m_blob);
    m_blob = nullptr;
}

qint64 SqliteBlob::size() const
{
    return m_blob ? sqlite3_blob_bytes(m_blob) : 0;
}

// The offset is checked as a qint64 before it is narrowed to int, so one beyond the value fails
// instead of wrapping round; SQLite itself refuses a range that runs over the end.
bool SqliteBlob::read(qint64 offset, char *buffer, int length)
{
    return m_blob && offset >= 0 && offset <= size() &&
           sqlite3_blob_read(m_blob, buffer, length, int(offset)) == SQLITE_OK;
}

bool SqliteBlob::write(qint64 offset, const char *data, int length)
{
    return m_blob && offset >= 0 && offset <= size() &&
           sqlite3_blob_write(m_blob, data, length, int(offset)) == SQLITE_OK;
}
