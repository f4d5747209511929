/*
 * Takes a picture of the vault at construction and later reports how the disk differs from it.
 * Intact archives are remembered by a digest of their content, and the paths outside the vault are
 * listed. Later calls read the disk afresh: one looks for damage, loss and stray files, another
 * for changed content. The digest and the integrity check both open the archive with the given key
 * and run their SQL through one row loop, which tells a failed read from an empty result.
 */
#include "VaultCheck.h"

#include "SqliteDatabase.h"
#include "StorageFolders.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <functional>
#include <sqlite3.h>

namespace {
// Runs sql and hands each row to onRow; false when the statement fails at any point, so that
// a damaged page is never taken for a missing row.
bool forEachRow(sqlite3 *handle, const QByteArray &sql,
                const std::function<void(sqlite3_stmt *)> &onRow)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql.constData(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return false;
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW)
        onRow(statement);
    sqlite3_finalize(statement);
    // The loop also ends on errors such as a damaged page; only SQLITE_DONE means that the rows
    // were read to the end.
    return step == SQLITE_DONE;
}

// Every column's storage class and bytes, so that 1, '1' and x'31' differ.
void addRow(QCryptographicHash &hash, sqlite3_stmt *statement)
{
    const int columns = sqlite3_column_count(statement);
    for (int i = 0; i < columns; ++i) {
        // The type is read before the value, because asking for a blob may convert the column and
        // make its type undefined.
        const char type = char('0' + sqlite3_column_type(statement, i));
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement, i));
        const int size = sqlite3_column_bytes(statement, i);
        hash.addData(&type, 1);
        // The length marks where a value ends: "ab", "c" hashes as 32:ab31:c and "a", "bc" as
        // 31:a32:bc, so they cannot be confused.
        hash.addData(QByteArray::number(size) + ':');
        // NULL and empty blobs have no bytes to add; their type characters, 5 and 4, still tell
        // them apart.
        if (bytes)
            hash.addData(bytes, size);
    }
    hash.addData("\n", 1);
}

QString textOf(sqlite3_stmt *row, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(row, column)));
}

bool isInside(const QString &path, const QString &folder)
{
    // The slash keeps /a/vault2 from counting as inside /a/vault.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}
} // namespace

VaultCheck::VaultCheck(const ArchiveKey &key) : key(key), outsideFiles(filesOutsideVault())
{
    const QDir vault(StorageFolders::vaultFolder());
    for (const QString &name : vault.entryList(QDir::Files | QDir::Hidden)) {
        const QString path = vault.filePath(name);
        const QByteArray digest = contentDigest(path, key);
        // Files that do not open with the key or are already damaged are left out, so later
        // reports concern only archives that were intact at the start.
        if (!digest.isEmpty() && integrityOf(path, key) == QLatin1String("ok"))
            recorded.insert(name, digest);
    }
}

// Reports a recorded archive that is missing, will not open or is damaged, and any path that was
// not there at construction. A valid change of content is no fault here.
QStringList VaultCheck::faults() const
{
    QStringList found;
    const QDir vault(StorageFolders::vaultFolder());
    for (const QString &name : recorded.keys()) {
        const QString integrity = integrityOf(vault.filePath(name), key);
        if (integrity != QLatin1String("ok"))
            found << name + QStringLiteral(": ") + integrity;
    }
    for (const QString &path : filesOutsideVault()) {
        if (!outsideFiles.contains(path))
            found << QStringLiteral("appeared outside the vault: ") + path;
    }
    return found;
}

QStringList VaultCheck::changedArchives() const
{
    QStringList changed;
    const QDir vault(StorageFolders::vaultFolder());
    for (auto it = recorded.cbegin(); it != recorded.cend(); ++it) {
        // A recorded digest is never empty, so an archive that is gone or unreadable now, with an
        // empty digest, counts as changed.
        if (contentDigest(vault.filePath(it.key()), key) != it.value())
            changed << it.key();
    }
    return changed;
}

// Hashes the schema and the rows instead of the file's bytes, so the same content under another
// encryption or page layout gives the same digest. An empty result means that the archive could
// not be read whole or has no table.
QByteArray VaultCheck::contentDigest(const QString &path, const ArchiveKey &key)
{
    SqliteDatabase database;
    if (!QFileInfo(path).isFile() || !database.open(path, key))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QStringList tables;
    // Table names are collected during this pass and read after it; the fixed order keeps the
    // digest repeatable.
    const bool schemaRead = forEachRow(
        database.handle(), "select type, name, sql from sqlite_master order by type, name",
        [&](sqlite3_stmt *row) {
            addRow(hash, row);
            if (textOf(row, 0) == QLatin1String("table"))
                tables << textOf(row, 1);
        });
    if (!schemaRead || tables.isEmpty())
        return QByteArray();
    for (QString table : qAsConst(tables)) {
        // A quote inside a quoted SQL name is doubled: a"b becomes "a""b".
        table.replace(QLatin1Char('"'), QLatin1String("\"\""));
        // Without an order SQLite promises none. A table declared WITHOUT ROWID would fail here
        // and give an empty digest.
        const QByteArray sql = "select * from \"" + table.toUtf8() + "\" order by rowid";
        if (!forEachRow(database.handle(), sql, [&](sqlite3_stmt *row) { addRow(hash, row); }))
            return QByteArray();
    }
    return hash.result();
}

QString VaultCheck::integrityOf(const QString &path, const ArchiveKey &key)
{
    SqliteDatabase database;
    // Tested before opening, so that a lost file is reported as missing and not as one that does
    // not open.
    if (!QFileInfo(path).isFile())
        return QStringLiteral("missing");
    if (!database.open(path, key))
        return QStringLiteral("does not open");
    QStringList report;
    const bool ran = forEachRow(database.handle(), "PRAGMA integrity_check",
                                [&](sqlite3_stmt *row) { report << textOf(row, 0); });
    if (!ran)
        return QStringLiteral("integrity_check failed: ") +
               QString::fromUtf8(sqlite3_errmsg(database.handle()));
    // An intact archive gives the single row "ok"; otherwise the problems are joined a line each,
    // so callers compare the whole text with "ok".
    return report.join(QLatin1Char('\n'));
}

// Everything below the program folder and the folder that holds the vault (the same one unless
// the program's folder is not writable), except the vault and temporary folders: the only
// places where the program may create files.
QStringList VaultCheck::filesOutsideVault()
{
    const QString vault = QDir::cleanPath(StorageFolders::vaultFolder());
    const QString temp = QDir::cleanPath(StorageFolders::exportRoot());
    QStringList roots = {QDir::cleanPath(QCoreApplication::applicationDirPath()),
                         QDir::cleanPath(StorageFolders::base())};
    roots.removeDuplicates();
    QStringList files;
    for (const QString &root : qAsConst(roots)) {
        // Folders are listed as well as files, so a stray empty folder is noticed too.
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = QDir::cleanPath(it.next());
            if (!isInside(path, vault) && !isInside(path, temp))
                files << path;
        }
    }
    // One root may lie below the other, in which case its entries were met twice.
    files.removeDuplicates();
    return files;
}

QMap<QString, QByteArray> VaultCheck::fileBytes(const QString &folder)
{
    QMap<QString, QByteArray> bytes;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // Keys are relative to the folder, so copies in two places can be compared; files that
        // cannot be opened are left out.
        if (file.open(QIODevice::ReadOnly))
            bytes.insert(QDir(folder).relativeFilePath(file.fileName()), file.readAll());
    }
    return bytes;
}
