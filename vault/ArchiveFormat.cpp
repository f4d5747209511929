#include "ArchiveFormat.h"

#include "ArchiveFileName.h"
#include "DurableFile.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "TimeText.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

const char *const ArchiveFormat::createArchivesInfo = "CREATE TABLE archivesInfo ("
                                                      "archivesID TEXT NOT NULL PRIMARY KEY, "
                                                      "archivesname TEXT NOT NULL, "
                                                      "ItemImage TEXT, "
                                                      "needSyn INTEGER NOT NULL, "
                                                      "lastTime TIMESTAMP NOT NULL, "
                                                      "remark TEXT )";

const char *const ArchiveFormat::createItemLists =
    "CREATE TABLE ItemLists ("
    "ItemID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE, "
    "ParentID INTEGER NOT NULL, "
    "CreateTime TIMESTAMP NOT NULL, "
    "LastTime TIMESTAMP NOT NULL, "
    "ItemName TEXT NOT NULL, "
    "ItemType INTEGER NOT NULL DEFAULT (0), "
    "ItemImage TEXT, "
    "ItemEncrypt INTEGER NOT NULL DEFAULT (0), "
    "ItemSize INTEGER, "
    "Remark TEXT )";

const char *const ArchiveFormat::createItemContents = "CREATE TABLE ItemContents ("
                                                      "ItemID INTEGER NOT NULL, "
                                                      "ItemIndex INTEGER NOT NULL DEFAULT(1), "
                                                      "Item BLOB, "
                                                      "Remark TEXT )";

const char *const ArchiveFormat::createContentsIndex =
    "Create Index ItemContents_index On ItemContents(ItemID, ItemIndex)";

bool ArchiveFormat::create(const QString &path, const ArchiveKey &key, const QString &archiveName,
                           const QString &kindWord)
{
    // Without a key the file would hold its items in clear, and the vault scan, which opens
    // nothing without a key, would never list it.
    if (key.isEmpty())
        return false;
    const bool existed = QFileInfo::exists(path);
    // SQLite would make the file readable by everyone the umask allows, and gives its journal
    // the file's permissions: an empty file made first is taken as a new database and keeps
    // its mode.
    if (!existed && !DurableFile::createPrivate(path))
        return false;
    if (writeLayout(path, key, archiveName, kindWord) && !SqliteDatabase::isPlainSqlite(path))
        return true;
    if (!existed) {
        removeWithJournal(path);
    }
    return false;
}

// The connection is closed when this returns, so that a failed file can be removed.
bool ArchiveFormat::writeLayout(const QString &path, const ArchiveKey &key,
                                const QString &archiveName, const QString &kindWord)
{
    SqliteDatabase database;
    if (!database.open(path, key))
        return false;
    auto wrapper = std::make_unique<SqliteWrapper>(&database);
    for (const char *statement :
         {createArchivesInfo, createItemLists, createItemContents, createContentsIndex}) {
        if (!wrapper->execute(QString::fromLatin1(statement)) || wrapper->stepFailed())
            return false;
    }
    if (!wrapper->prepare(QStringLiteral(
            "insert into archivesInfo (archivesID,archivesname,ItemImage,needSyn,LastTime,remark) "
            "values (:id,:name,:kind,1,:time,'')")))
        return false;
    // Null texts would be stored as NULL; the description row holds texts.
    wrapper->bindValue(QStringLiteral(":id"), ArchiveFileName::finalPathComponent(path));
    wrapper->bindValue(QStringLiteral(":name"), ArchiveFormat::storedText(archiveName));
    wrapper->bindValue(QStringLiteral(":kind"), ArchiveFormat::storedText(kindWord));
    wrapper->bindValue(QStringLiteral(":time"), TimeText::now());
    return wrapper->exec() && !wrapper->stepFailed() && wrapper->changes() == 1;
}

namespace {
// Read-only, so that probing a file never creates or changes one.
bool openArchive(SqliteDatabase &database, const QString &path, const ArchiveKey &key,
                 const char *vfs = nullptr)
{
    QString options = QStringLiteral("QSQLITE_OPEN_READONLY");
    if (vfs)
        options += QStringLiteral(";QSQLITE_VFS=") + QString::fromUtf8(vfs);
    return QFileInfo(path).isFile() && database.open(path, key, options);
}

bool hasDescriptionRow(SqliteWrapper &wrapper)
{
    return wrapper.execute(QStringLiteral("select archivesname from archivesInfo")) &&
           wrapper.next();
}
} // namespace

bool ArchiveFormat::opensWith(const QString &path, const ArchiveKey &key)
{
    SqliteDatabase database;
    if (!openArchive(database, path, key))
        return false;
    SqliteWrapper wrapper(&database); // gone before the database closes
    return hasDescriptionRow(wrapper);
}

bool ArchiveFormat::isWholeArchive(const QString &path, const ArchiveKey &key, const char *vfs)
{
    SqliteDatabase database;
    if (!openArchive(database, path, key, vfs))
        return false;
    SqliteWrapper wrapper(&database);
    return hasDescriptionRow(wrapper) && wrapper.execute(QStringLiteral("PRAGMA quick_check")) &&
           wrapper.next() && wrapper.value(0).toString() == QLatin1String("ok");
}

bool ArchiveFormat::removeStaleJournal(const QString &path)
{
    const QString journal = path + QStringLiteral("-journal");
    return !QFileInfo::exists(journal) || QFile::remove(journal);
}

QString ArchiveFormat::storedText(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

void ArchiveFormat::removeWithJournal(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}
