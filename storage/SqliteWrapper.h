#ifndef SQLITEWRAPPER_H
#define SQLITEWRAPPER_H

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

struct sqlite3;
struct sqlite3_stmt;
class SqliteDatabase;

// One SQL statement on an open SqliteDatabase, with its named parameters and current row.
// Create it after the database is open; destroy it before the database closes.
class SqliteWrapper : public QObject
{
    Q_OBJECT
public:
    explicit SqliteWrapper(SqliteDatabase *database, QObject *parent = nullptr);
    ~SqliteWrapper() override;

    bool prepare(const QString &sql);
    void bindValue(const QString &name, const QVariant &value);
    bool exec();
    bool execute(const QString &sql);
    bool next();

    QVariant value(int index) const;
    QVariant value(const QString &name) const;
    // The value, moved out of the current row: its caller then holds the only copy, and can
    // zero a secret before letting go of it. The row holds nothing in its place.
    QVariant takeValue(int index);

    bool beginTransaction();
    bool commitTransaction();
    bool rollbackTransaction();

    QStringList tables(bool tables, bool views, bool systemTables);

    QString lastError() const { return m_lastError; }
    bool atEnd() const { return m_atEnd; }
    // True when the last step of the statement failed while running. exec() still returns
    // true then, so a write checks this to know that it really happened.
    bool stepFailed() const { return m_stepFailed; }
    // Rows changed by the last finished insert, update or delete on this connection.
    int changes() const;
    QStringList columnNames() const { return m_columnNames; }
    bool isOpen() const;
    bool isOpenError() const;
    int finalize();

private:
    bool usable() const;
    void cleanup();
    bool bindAll();
    bool fetch();
    void readColumnNames();
    void readRow();
    bool runTransactionStatement(const QString &sql, const QString &failure);

    QString m_lastError;
    bool m_atEnd = false;
    bool m_skipRow = false;
    bool m_stepFailed = false;
    SqliteDatabase *m_database = nullptr;
    sqlite3 *m_handle = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    QHash<QString, QVariant> m_boundValues;
    QStringList m_columnNames;
    QVector<QVariant> m_rowValues;
};

#endif // SQLITEWRAPPER_H
