/*
 * Runs one SQL statement at a time on a connection and holds its current row as copied values.
 * prepare() drops the former statement together with its bound values, so bindValue() has to come
 * after it. exec() binds the values and already takes the first step; next() hands out that row
 * before it steps on. exec() can be repeated with new values without another prepare(). The
 * transaction methods and tables() use the same statement, so they end a query that is still being
 * read.
 */
#include "SqliteWrapper.h"

#include "SqliteDatabase.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTime>
#include <sqlite3.h>

#include <utility>

namespace {
const QString kFetchError = QStringLiteral("Unable to fetch row");

// The first column of the first row of a one-value query such as a PRAGMA; -1 when it failed.
qint64 singleInteger(sqlite3 *handle, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    qint64 value = -1;
    if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

// Whether the disk holds what the main database file grows by when the transaction commits, with
// a file system block to spare for rounding. A file in memory, or one whose size cannot be told,
// is let through: COMMIT itself then says whether it went.
bool roomToCommit(sqlite3 *handle)
{
    const char *fileName = sqlite3_db_filename(handle, "main");
    if (!fileName || !*fileName)
        return true;
    const QString path = QString::fromUtf8(fileName);
    const qint64 pageCount = singleInteger(handle, "PRAGMA main.page_count");
    const qint64 pageSize = singleInteger(handle, "PRAGMA main.page_size");
    if (pageCount < 0 || pageSize <= 0)
        return true;
    // page_count already includes the pages added by the open transaction. 300 pages of 4096 bytes
    // make 1,228,800; with 1,024,000 on disk the file grows by 204,800, and 208,896 bytes have to
    // be free.
    const qint64 growth = pageCount * pageSize - QFileInfo(path).size();
    if (growth <= 0)
        return true;
    const qint64 spareBlock = 4096;
    return QStorageInfo(QFileInfo(path).absolutePath()).bytesAvailable() >= growth + spareBlock;
}

// SQLITE_TRANSIENT makes SQLite copy the text, for strings that are gone before the statement is
// stepped. The length is in bytes, two for each UTF-16 unit.
int bindCopiedText(sqlite3_stmt *statement, int position, const QString &text)
{
    return sqlite3_bind_text16(statement, position, text.utf16(), text.size() * 2,
                               SQLITE_TRANSIENT);
}
} // namespace

// The handle is read once here: a wrapper made before the database opens keeps a null one, and
// reopening the database does not renew it.
SqliteWrapper::SqliteWrapper(SqliteDatabase *database, QObject *parent)
    : QObject(parent), m_database(database), m_handle(database ? database->handle() : nullptr)
{
}

SqliteWrapper::~SqliteWrapper()
{
    cleanup();
}

bool SqliteWrapper::usable() const
{
    return m_database && m_database->isOpen() && !m_database->isOpenError();
}

bool SqliteWrapper::isOpen() const
{
    return m_database && m_database->isOpen();
}

bool SqliteWrapper::isOpenError() const
{
    return !m_database || m_database->isOpenError();
}

// The statement goes first, since it may still point into the strings of m_boundValues.
// m_lastError is kept, so that it can be read afterwards.
void SqliteWrapper::cleanup()
{
    finalize();
    m_rowValues.clear();
    m_columnNames.clear();
    m_boundValues.clear();
    m_atEnd = false;
    m_skipRow = false;
    m_stepFailed = false;
}

// Clears the pointer, so that a second call does nothing and a later fetch() fails instead of
// stepping a released statement.
int SqliteWrapper::finalize()
{
    if (!m_statement)
        return 0;
    const int result = sqlite3_finalize(m_statement);
    m_statement = nullptr;
    return result;
}

bool SqliteWrapper::prepare(const QString &sql)
{
    if (!usable())
        return false;
    cleanup();

    const void *tail = nullptr;
    const int bytes = (sql.size() + 1) * 2;
    if (sqlite3_prepare16_v2(m_handle, sql.utf16(), bytes, &m_statement, &tail) != SQLITE_OK) {
        m_lastError = QStringLiteral("Unable to execute statement");
        finalize();
        return false;
    }
    // SQLite compiles the first statement alone and points tail behind it. "select 1; " leaves
    // only blanks and passes, while a second statement, or even a comment after the semicolon, is
    // refused.
    if (tail) {
        const QString rest = QString::fromUtf16(static_cast<const char16_t *>(tail));
        if (!rest.trimmed().isEmpty()) {
            m_lastError = QStringLiteral("Unable to execute multiple statements at a time");
            finalize();
            return false;
        }
    }
    return true;
}

void SqliteWrapper::bindValue(const QString &name, const QVariant &value)
{
    m_boundValues.insert(name, value);
}

// Strings and byte arrays are handed over by pointer: m_boundValues keeps them alive.
bool SqliteWrapper::bindAll()
{
    // A name used twice is one parameter, so "a = :x or b = :x" needs one value. SQLite reports
    // names with their prefix, so bindValue() has to be given ":x" and not "x".
    const int count = sqlite3_bind_parameter_count(m_statement);
    if (count != m_boundValues.size()) {
        m_lastError = QStringLiteral("Parameter count mismatch");
        return false;
    }
    for (int i = 1; i <= count; ++i) {
        const char *rawName = sqlite3_bind_parameter_name(m_statement, i);
        const auto found = m_boundValues.constFind(QString::fromUtf8(rawName));
        int rc = SQLITE_OK;
        // A null variant is bound as SQL NULL, while empty text that is not null stays empty text.
        if (found == m_boundValues.constEnd() || found->isNull() || !found->isValid()) {
            rc = sqlite3_bind_null(m_statement, i);
        } else {
            const QVariant &value = *found;
            switch (static_cast<QMetaType::Type>(value.type())) {
            case QMetaType::Bool:
            case QMetaType::Int:
                rc = sqlite3_bind_int(m_statement, i, value.toInt());
                break;
            // A UInt goes as 64 bits, because a value such as 4000000000 does not fit a signed
            // int.
            case QMetaType::UInt:
            case QMetaType::LongLong:
                rc = sqlite3_bind_int64(m_statement, i, value.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(m_statement, i, value.toDouble());
                break;
            case QMetaType::QString: {
                const QString *text = static_cast<const QString *>(value.constData());
                rc = sqlite3_bind_text16(m_statement, i, text->utf16(), text->size() * 2,
                                         SQLITE_STATIC);
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray *bytes = static_cast<const QByteArray *>(value.constData());
                rc = sqlite3_bind_blob(m_statement, i, bytes->constData(), bytes->size(),
                                       SQLITE_STATIC);
                break;
            }
            // The formatted string is a temporary that ends with this statement, hence the copying
            // bind here and in the two cases below.
            case QMetaType::QTime:
                rc = bindCopiedText(m_statement, i,
                                    value.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
                break;
            case QMetaType::QDateTime:
                rc = bindCopiedText(
                    m_statement, i,
                    value.toDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")));
                break;
            // Types without a case of their own, quint64 among them, are bound as their text.
            default:
                rc = bindCopiedText(m_statement, i, value.toString());
                break;
            }
        }
        if (rc != SQLITE_OK) {
            m_lastError = QStringLiteral("Unable to bind parameters");
            finalize();
            return false;
        }
    }
    return true;
}

// The result of fetch() is not passed on, since false there can simply mean that there is no row,
// as after an insert. m_skipRow then marks the row loaded by this first step as not yet handed
// out; without it the first next() would step past row one.
bool SqliteWrapper::exec()
{
    m_rowValues.clear();
    m_columnNames.clear();
    if (!usable())
        return false;
    // Ends a former run that still stands on a row, because SQLite binds parameters only on a
    // statement that has been reset.
    if (sqlite3_reset(m_statement) != SQLITE_OK) {
        m_lastError = QStringLiteral("Unable to reset statement");
        finalize();
        return false;
    }
    if (!bindAll())
        return false;
    m_skipRow = false;
    fetch();
    m_skipRow = true;
    return true;
}

bool SqliteWrapper::execute(const QString &sql)
{
    return prepare(sql) && exec();
}

// Filled once for each exec(), and only after a step, because sqlite3_step may compile the
// statement again when the schema has changed.
void SqliteWrapper::readColumnNames()
{
    if (!m_columnNames.isEmpty())
        return;
    const int count = sqlite3_column_count(m_statement);
    for (int i = 0; i < count; ++i) {
        QString name = QString::fromUtf16(
            static_cast<const char16_t *>(sqlite3_column_name16(m_statement, i)));
        m_columnNames.append(name.remove(QLatin1Char('"')));
    }
}

// Values are typed by what this row stores, not by the declared column type.
void SqliteWrapper::readRow()
{
    const int count = sqlite3_column_count(m_statement);
    m_rowValues.reserve(count);
    for (int i = 0; i < count; ++i) {
        switch (sqlite3_column_type(m_statement, i)) {
        case SQLITE_INTEGER:
            m_rowValues.append(qint64(sqlite3_column_int64(m_statement, i)));
            break;
        case SQLITE_FLOAT:
            m_rowValues.append(sqlite3_column_double(m_statement, i));
            break;
        case SQLITE_BLOB: {
            const char *data = static_cast<const char *>(sqlite3_column_blob(m_statement, i));
            m_rowValues.append(QByteArray(data, sqlite3_column_bytes(m_statement, i)));
            break;
        }
        // A typed null string is valid yet null, unlike the invalid QVariant that value() gives
        // for a missing column or row.
        case SQLITE_NULL:
            m_rowValues.append(QVariant(QVariant::String));
            break;
        default: {
            // The pointer is asked for before the length, because this call converts the text to
            // UTF-16. "abc" then takes 6 bytes, which makes 3 units.
            const auto *text = static_cast<const char16_t *>(sqlite3_column_text16(m_statement, i));
            m_rowValues.append(
                QString::fromUtf16(text, sqlite3_column_bytes16(m_statement, i) / 2));
            break;
        }
        }
    }
}

bool SqliteWrapper::fetch()
{
    if (!m_statement) {
        m_lastError = kFetchError;
        m_atEnd = true;
        return false;
    }
    if (m_skipRow) {
        m_skipRow = false;
        return true;
    }
    m_rowValues.clear();
    m_atEnd = false;
    m_stepFailed = false;
    switch (sqlite3_step(m_statement)) {
    case SQLITE_ROW:
        readColumnNames();
        readRow();
        return true;
    // The names are read here too, so that a query without rows still reports its columns.
    case SQLITE_DONE:
        readColumnNames();
        m_atEnd = true;
        sqlite3_reset(m_statement);
        return false;
    default:
        // This reset also takes the error off the statement, so that the reset in a later exec()
        // does not return it again.
        sqlite3_reset(m_statement);
        m_stepFailed = true;
        m_lastError = kFetchError;
        m_atEnd = true;
        return false;
    }
}

int SqliteWrapper::changes() const
{
    return usable() ? sqlite3_changes(m_handle) : 0;
}

// Stops at m_atEnd because stepping a finished statement runs it again from the start: an insert
// would be made twice.
bool SqliteWrapper::next()
{
    if (!usable() || m_atEnd)
        return false;
    return fetch();
}

QVariant SqliteWrapper::value(int index) const
{
    if (!isOpen() || m_atEnd || index < 0 || index >= m_rowValues.size())
        return QVariant();
    return m_rowValues.at(index);
}

// std::exchange moves the variant out instead of copying it, so that no share of its data stays in
// m_rowValues. Taking the same column again gives an invalid QVariant.
QVariant SqliteWrapper::takeValue(int index)
{
    if (!isOpen() || m_atEnd || index < 0 || index >= m_rowValues.size())
        return QVariant();
    return std::exchange(m_rowValues[index], QVariant());
}

// An unknown name makes indexOf() return -1, which value(int) answers with an invalid QVariant.
// Case matters, and the first of two equal names wins.
QVariant SqliteWrapper::value(const QString &name) const
{
    if (!isOpen() || m_atEnd)
        return QVariant();
    return value(m_columnNames.indexOf(name));
}

bool SqliteWrapper::runTransactionStatement(const QString &sql, const QString &failure)
{
    if (!usable())
        return false;
    // A COMMIT that the disk refuses (SQLITE_FULL, an I/O error) still prepares and runs: only
    // its step says that SQLite rolled the transaction back instead.
    const bool ok = execute(sql) && !m_stepFailed;
    // Replaces the text that the failed step or prepare() left; on an unusable connection
    // m_lastError stays as it was.
    if (!ok)
        m_lastError = failure;
    return ok;
}

bool SqliteWrapper::beginTransaction()
{
    return runTransactionStatement(QStringLiteral("begin transaction"),
                                   QStringLiteral("Unable to begin transaction"));
}

// A COMMIT that the disk cuts short is rolled back, but the pages it had written are then
// written again from the journal, which SQLCipher encrypts anew: the file would hold the same
// data in other bytes. So a commit the disk cannot hold is refused before it starts, with the
// transaction left open for the caller to roll back, and the file stays byte for byte.
bool SqliteWrapper::commitTransaction()
{
    if (usable() && !roomToCommit(m_handle)) {
        m_lastError = QStringLiteral("Unable to commit transaction");
        return false;
    }
    return runTransactionStatement(QStringLiteral("commit transaction"),
                                   QStringLiteral("Unable to commit transaction"));
}

bool SqliteWrapper::rollbackTransaction()
{
    return runTransactionStatement(QStringLiteral("rollback transaction"),
                                   QStringLiteral("Unable to rollback transaction"));
}

// One arg() call fills both places marked %1. With neither tables nor views asked for, no query
// runs; systemTables adds the name sqlite_master, which does not list itself.
QStringList SqliteWrapper::tables(bool tables, bool views, bool systemTables)
{
    QStringList names;
    if (!usable())
        return names;
    QString filter;
    if (tables && views)
        filter = QStringLiteral("type='table' OR type='view'");
    else if (tables)
        filter = QStringLiteral("type='table'");
    else if (views)
        filter = QStringLiteral("type='view'");
    if (!filter.isEmpty() &&
        execute(QStringLiteral("SELECT name FROM sqlite_master WHERE %1 UNION ALL "
                               "SELECT name FROM sqlite_temp_master WHERE %1")
                    .arg(filter))) {
        while (next())
            names.append(value(0).toString());
    }
    if (systemTables)
        names.append(QStringLiteral("sqlite_master"));
    return names;
}
