/*
 * Opens one SQLite or SQLCipher file and keeps the connection together with the flags that tell
 * whether it is usable. open() turns the option string into flags, opens the file, keys it and
 * only then marks it open. A failure on the way goes through failOpen(), which leaves no handle
 * behind. attach() adds a further file to the open connection.
 */
#include "SqliteDatabase.h"

#include <QFile>
#include <sqlite3.h>

SqliteDatabase::SqliteDatabase(QObject *parent) : QObject(parent) {}

SqliteDatabase::~SqliteDatabase()
{
    if (m_isOpen)
        close();
}

// Spaces are dropped first, even inside a VFS name, and unknown parts are skipped.
// "QSQLITE_BUSY_TIMEOUT = 250; QSQLITE_OPEN_READONLY" gives 250 ms and read-only; a timeout that
// is not a number keeps the default of 5000.
SqliteDatabase::OpenOptions SqliteDatabase::parseOptions(const QString &options)
{
    static const QString busyPrefix = QStringLiteral("QSQLITE_BUSY_TIMEOUT=");
    static const QString vfsPrefix = QStringLiteral("QSQLITE_VFS=");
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
        } else if (part.startsWith(vfsPrefix)) {
            result.vfs = part.mid(vfsPrefix.size()).toUtf8();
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

// sqlite3_key does not test the key against the file, so a wrong one still opens here and shows at
// the first read.
bool SqliteDatabase::open(const QString &path, const ArchiveKey &key, const QString &options)
{
    if (m_isOpen)
        close();

    const OpenOptions opts = parseOptions(options);
    int flags = opts.readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (opts.uri)
        flags |= SQLITE_OPEN_URI;
    // This switch belongs to the whole process and holds for connections opened after it, so it is
    // set either way instead of keeping what the last open() chose.
    sqlite3_enable_shared_cache(opts.sharedCache ? 1 : 0);

    const char *vfs = opts.vfs.isEmpty() ? nullptr : opts.vfs.constData();
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_handle, flags, vfs) != SQLITE_OK)
        return failOpen(QStringLiteral("Error opening database"));
    // A key that did not take would leave whatever is written next in clear.
    if (!key.isEmpty() && !key.keyConnection(m_handle))
        return failOpen(QStringLiteral("Error keying database"));

    sqlite3_busy_timeout(m_handle, opts.busyTimeout);
    m_busyTimeout = opts.busyTimeout;
    m_readOnly = opts.readOnly;
    m_isOpen = true;
    m_isOpenError = false;
    return true;
}

bool SqliteDatabase::failOpen(const QString &error)
{
    if (m_handle) {
        sqlite3_close(m_handle);
        m_handle = nullptr;
    }
    m_lastError = error;
    setOpenError(true);
    return false;
}

// The key is bound as a blob with its length, so that no byte of it can be cut off or change
// the statement.
bool SqliteDatabase::attach(const QString &path, const QString &schema, const ArchiveKey &key)
{
    if (!m_isOpen || key.isEmpty())
        return false;
    // An identifier cannot be a bound parameter, so schema goes into the text as it is and has to
    // be a plain name.
    const QByteArray sql = QStringLiteral("ATTACH DATABASE ?1 AS %1 KEY ?2").arg(schema).toUtf8();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_handle, sql.constData(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return false;
    }
    // Bound without a copy, so these bytes have to live until the step is over.
    const QByteArray pathBytes = path.toUtf8();
    const bool attached = sqlite3_bind_text(statement, 1, pathBytes.constData(), pathBytes.size(),
                                            SQLITE_STATIC) == SQLITE_OK &&
                          key.bindTo(statement, 2) && sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    return attached;
}

// A missing, unreadable or shorter file also gives false, so false does not mean that the file is
// encrypted.
bool SqliteDatabase::isPlainSqlite(const QString &path)
{
    static const QByteArray header("SQLite format 3", 16); // with its terminating NUL
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(header.size()) == header;
}

void SqliteDatabase::close()
{
    if (sqlite3_close(m_handle) != SQLITE_OK)
        m_lastError = QStringLiteral("Error closing database");
    m_handle = nullptr;
    m_isOpen = false;
    m_isOpenError = false;
}

// Asks SQLite instead of keeping a flag, since some errors, a full disk among them, can roll a
// transaction back without a ROLLBACK.
bool SqliteDatabase::inTransaction() const
{
    return m_handle && !sqlite3_get_autocommit(m_handle);
}

void SqliteDatabase::setOpen(bool open)
{
    m_isOpen = open;
}

// Raising the error also marks the connection as not open; clearing it does not mark it open
// again.
void SqliteDatabase::setOpenError(bool error)
{
    m_isOpenError = error;
    if (error)
        m_isOpen = false;
}
