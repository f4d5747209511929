#include "ArchiveRekey.h"

#include "ArchiveFormat.h"
#include "DurableFile.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"

#include <QFile>
#include <QFileInfo>

const QString ArchiveRekey::exportSuffix = QStringLiteral(".rekey");

namespace {
const QString kTarget = QStringLiteral("rekeyed");
} // namespace

bool ArchiveRekey::exportCopy(const QString &sourcePath, const ArchiveKey &key,
                              const QString &targetPath, const ArchiveKey &newKey)
{
    // An empty new key would export the items in clear.
    if (key.isEmpty() || newKey.isEmpty() || !QFileInfo(sourcePath).isFile() ||
        !DurableFile::createPrivate(targetPath))
        return false;
    if (exportInto(sourcePath, key, targetPath, newKey) &&
        !SqliteDatabase::isPlainSqlite(targetPath) && DurableFile::sync(targetPath))
        return true;
    ArchiveFormat::removeWithJournal(targetPath);
    return false;
}

bool ArchiveRekey::reencrypt(const QString &path, const ArchiveKey &key, const ArchiveKey &newKey)
{
    const QString target = exportPath(path);
    // A file of that name is left from a run that was stopped; it is no archive of anyone's.
    ArchiveFormat::removeWithJournal(target);
    if (!exportCopy(path, key, target, newKey))
        return false;
    if (ArchiveFormat::isWholeArchive(target, newKey) && ArchiveFormat::removeStaleJournal(path) &&
        DurableFile::replace(target, path))
        return true;
    ArchiveFormat::removeWithJournal(target);
    return false;
}

QString ArchiveRekey::exportPath(const QString &path)
{
    return DurableFile::hiddenSibling(path, exportSuffix);
}

// The target is written without a journal and without syncs of SQLite's: a failed export is
// thrown away whole, and the finished file is synced once. Both keep the export near the cost
// of a plain copy.
bool ArchiveRekey::exportInto(const QString &sourcePath, const ArchiveKey &key,
                              const QString &targetPath, const ArchiveKey &newKey)
{
    SqliteDatabase database;
    if (!database.open(sourcePath, key) || !database.attach(targetPath, kTarget, newKey))
        return false;
    SqliteWrapper wrapper(&database); // gone before the database closes
    const QStringList statements = {
        QStringLiteral("PRAGMA %1.journal_mode = OFF").arg(kTarget),
        QStringLiteral("PRAGMA %1.synchronous = OFF").arg(kTarget),
        QStringLiteral("SELECT sqlcipher_export('%1')").arg(kTarget),
    };
    for (const QString &statement : statements) {
        if (!wrapper.execute(statement) || wrapper.stepFailed())
            return false;
    }
    return copyHeaderFields(wrapper) &&
           wrapper.execute(QStringLiteral("DETACH DATABASE %1").arg(kTarget)) &&
           !wrapper.stepFailed();
}

bool ArchiveRekey::copyHeaderFields(SqliteWrapper &wrapper)
{
    for (const char *field : {"user_version", "application_id"}) {
        if (!wrapper.execute(QStringLiteral("PRAGMA main.%1").arg(field)) || !wrapper.next())
            return false;
        const qint64 value = wrapper.value(0).toLongLong();
        if (!wrapper.execute(QStringLiteral("PRAGMA %1.%2 = %3")
                                 .arg(kTarget, QLatin1String(field))
                                 .arg(value)) ||
            wrapper.stepFailed())
            return false;
    }
    return true;
}
