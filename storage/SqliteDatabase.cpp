#include "SqliteDatabase.h"

#include <sqlite3.h>

SqliteDatabase::SqliteDatabase(QObject *parent) : QObject(parent) {}

SqliteDatabase::~SqliteDatabase()
{
    if (m_isOpen)
        close();
}

SqliteDatabase::OpenOptions SqliteDatabase::parseOptions(const QString &options)
{
    static const QString busyPrefix = QStringLiteral("QSQLITE_BUSY_TIMEOUT=");
    OpenOptions result;
    QString compact = options;
    compact.remove(QLatin1Char(' '));
    const QStringList parts = compact.split(QLatin1Char(';'));
    for (const QString &part : parts) {
        if (part.startsWith(busyPrefix)) {
            bool ok = false;
            const int timeout = part.mid(busyPrefix.size()).toInt(&ok, 10);
            if (ok)
                result.busyTimeout = timeout;
        } else if (part == QLatin1String("QSQLITE_OPEN_READONLY")) {
            result.readOnly = true;
        } else if (part == QLatin1String("QSQLITE_OPEN_URI")) {
            result.uri = true;
        } else if (part == QLatin1String("QSQLITE_ENABLE_SHARED_CACHE")) {
            result.sharedCache = true;
        }
    }
    return result;
}

bool SqliteDatabase::open(const QString &path, const QString &key, const QString &newKey,
                          bool removeKey, const QString &options)
{
    if (m_isOpen)
        close();

    const OpenOptions opts = parseOptions(options);
    int flags = opts.readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (opts.uri)
        flags |= SQLITE_OPEN_URI;
    sqlite3_enable_shared_cache(opts.sharedCache ? 1 : 0);

    if (sqlite3_open_v2(path.toUtf8().constData(), &m_handle, flags, nullptr) != SQLITE_OK) {
        if (m_handle) {
            sqlite3_close(m_handle);
            m_handle = nullptr;
        }
        m_lastError = QStringLiteral("Error opening database");
        setOpenError(true);
        return false;
    }

    sqlite3_busy_timeout(m_handle, opts.busyTimeout);
    m_busyTimeout = opts.busyTimeout;
    m_readOnly = opts.readOnly;
    m_isOpen = true;
    m_isOpenError = false;

    if (!key.isEmpty())
        runPragma(QStringLiteral("key"), key);
    if (removeKey) {
        sqlite3_exec(m_handle, "PRAGMA rekey = ''", nullptr, nullptr, nullptr);
        return true;
    }
    if (!newKey.isEmpty())
        runPragma(QStringLiteral("rekey"), newKey);
    return true;
}

// The key goes in as a quoted literal so that no character of it can change the statement.
void SqliteDatabase::runPragma(const QString &pragma, const QString &value)
{
    const QString sql = QStringLiteral("PRAGMA %1 = %2").arg(pragma, quotedLiteral(value));
    sqlite3_exec(m_handle, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
}

QString SqliteDatabase::quotedLiteral(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

void SqliteDatabase::close()
{
    if (sqlite3_close(m_handle) != SQLITE_OK)
        m_lastError = QStringLiteral("Error closing database");
    m_handle = nullptr;
    m_isOpen = false;
    m_isOpenError = false;
}

bool SqliteDatabase::inTransaction() const
{
    return m_handle && !sqlite3_get_autocommit(m_handle);
}

void SqliteDatabase::setOpen(bool open)
{
    m_isOpen = open;
}

void SqliteDatabase::setOpenError(bool error)
{
    m_isOpenError = error;
    if (error)
        m_isOpen = false;
}
