#ifndef SQLITEDATABASE_H
#define SQLITEDATABASE_H

#include "ArchiveKey.h"

#include <QObject>
#include <QString>

struct sqlite3;

// One open SQLCipher file. Opened for a single operation and closed again.
class SqliteDatabase : public QObject
{
    Q_OBJECT
public:
    explicit SqliteDatabase(QObject *parent = nullptr);
    ~SqliteDatabase() override;

    // Opens path and keys it: an empty key opens it as plain SQLite. False when the file cannot
    // be opened or SQLCipher refuses the key; the connection is then closed.
    bool open(const QString &path, const ArchiveKey &key, const QString &options = QString());
    // Attaches the file at path as schema, under key (never empty: the file would be plain).
    bool attach(const QString &path, const QString &schema, const ArchiveKey &key);
    void close();

    bool isOpen() const { return m_isOpen; }
    bool isOpenError() const { return m_isOpenError; }
    QString lastError() const { return m_lastError; }
    sqlite3 *handle() const { return m_handle; }
    int busyTimeout() const { return m_busyTimeout; }
    bool isReadOnly() const { return m_readOnly; }
    // True while a transaction begun on this connection is still open.
    bool inTransaction() const;

    void setOpen(bool open);
    void setOpenError(bool error);

    // True when the file at path starts with SQLite's header in clear: a file written under a
    // key never does, so such a file was written without its key.
    static bool isPlainSqlite(const QString &path);

private:
    struct OpenOptions
    {
        int busyTimeout = 5000;
        bool readOnly = false;
        bool uri = false;
        bool sharedCache = false;
        QByteArray vfs; // the system's when empty
    };
    static OpenOptions parseOptions(const QString &options);
    bool failOpen(const QString &error);

    sqlite3 *m_handle = nullptr;
    bool m_isOpen = false;
    bool m_isOpenError = false;
    QString m_lastError;
    int m_busyTimeout = 5000;
    bool m_readOnly = false;
};

#endif // SQLITEDATABASE_H
