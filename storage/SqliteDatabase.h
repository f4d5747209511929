#ifndef SQLITEDATABASE_H
#define SQLITEDATABASE_H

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

    bool open(const QString &path, const QString &key, const QString &newKey = QString(),
              bool removeKey = false, const QString &options = QString());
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

    // Writes text as an SQL string literal: quoted, inner quotes doubled.
    static QString quotedLiteral(const QString &text);

private:
    struct OpenOptions
    {
        int busyTimeout = 5000;
        bool readOnly = false;
        bool uri = false;
        bool sharedCache = false;
    };
    static OpenOptions parseOptions(const QString &options);
    void runPragma(const QString &pragma, const QString &value);

    sqlite3 *m_handle = nullptr;
    bool m_isOpen = false;
    bool m_isOpenError = false;
    QString m_lastError;
    int m_busyTimeout = 5000;
    bool m_readOnly = false;
};

#endif // SQLITEDATABASE_H
