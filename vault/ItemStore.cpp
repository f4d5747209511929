#include "ItemStore.h"

#include "ArchiveFileName.h"
#include "ArchiveFormat.h"
#include "ArchiveRecord.h"
#include "BoundedImage.h"
#include "DurableFile.h"
#include "ExportFolder.h"
#include "KindWords.h"
#include "MemoryWipe.h"
#include "PasswordEntry.h"
#include "SourceFile.h"
#include "SqliteBlob.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "TimeText.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>

#include <sys/stat.h>

const qint64 ItemStore::maxFileSize = 104857600;

namespace {
// Large contents move between files and archives through one buffer of this size.
const qint64 chunkSize = 1024 * 1024;

QString number(qint64 value)
{
    return QString::number(value);
}

QString whereItem(int itemId)
{
    return QStringLiteral(" where ItemID=") + number(itemId);
}

// Every user value reaches SQL as a named parameter; only integers are part of the text.
// Every value bound here is a text, stored as '' when empty.
bool run(SqliteWrapper &wrapper, const QString &sql, const QHash<QString, QString> &values = {})
{
    if (!wrapper.prepare(sql))
        return false;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        wrapper.bindValue(it.key(), ArchiveFormat::storedText(it.value()));
    return wrapper.exec();
}

// A write counts only when its statement ran to its end: exec() also accepts a statement that
// SQLite refuses while running (a read-only or locked file, a failing trigger or constraint).
bool write(SqliteWrapper &wrapper, const QString &sql, const QHash<QString, QString> &values = {})
{
    return run(wrapper, sql, values) && !wrapper.stepFailed();
}

// A write to existing rows counts only when it found a row to change.
bool writeRows(SqliteWrapper &wrapper, const QString &sql,
               const QHash<QString, QString> &values = {})
{
    return write(wrapper, sql, values) && wrapper.changes() > 0;
}

// Runs a query and makes its first row current; false when it failed or gave no row.
bool firstRow(SqliteWrapper &wrapper, const QString &sql)
{
    return wrapper.execute(sql) && wrapper.next();
}

QByteArray storedBytes(const QVariant &value)
{
    return value.type() == QVariant::ByteArray ? value.toByteArray() : value.toString().toUtf8();
}

// The columns of an item's directory row that its record holds, in the order itemRecordOf
// reads them.
const QString itemRowQuery =
    QStringLiteral("select ItemID,LastTime,ItemName,ItemType,ItemImage,ItemSize from ItemLists");

// The record of the current row of itemRowQuery.
ItemRecord itemRecordOf(const SqliteWrapper &row)
{
    ItemRecord record;
    record.setItemId(row.value(0).toInt());
    record.setLastTimeText(row.value(1).toString());
    record.setName(row.value(2).toString());
    record.setType(itemKindFromNumber(row.value(3).toInt()));
    record.setImage(row.value(4).toString());
    record.setSize(row.value(5).toLongLong());
    return record;
}

// Each item of the kind, in id order, as itemRecordOf reads it and with contentColumn after it.
QString contentsOfKindQuery(ItemKind kind, const QString &contentColumn)
{
    return QStringLiteral("select L.ItemID,L.LastTime,L.ItemName,L.ItemType,L.ItemImage,"
                          "L.ItemSize,") +
           contentColumn +
           QStringLiteral(" from ItemLists L join ItemContents C on C.ItemID=L.ItemID"
                          " where L.ItemType=") +
           number(kindNumber(kind)) + QStringLiteral(" order by L.ItemID");
}

void touchArchive(SqliteWrapper &wrapper)
{
    run(wrapper, QStringLiteral("update archivesInfo set LastTime=:lastTime"),
        {{QStringLiteral(":lastTime"), TimeText::now()}});
}

// A size of 0 or less leaves ItemSize as it is.
void touchItem(SqliteWrapper &wrapper, int itemId, qint64 size)
{
    const QString sizePart =
        size > 0 ? QStringLiteral("ItemSize=") + number(size) + QLatin1Char(',') : QString();
    run(wrapper,
        QStringLiteral("update ItemLists set ") + sizePart + QStringLiteral("LastTime=:lastTime") +
            whereItem(itemId),
        {{QStringLiteral(":lastTime"), TimeText::now()}});
}

// Calls step(buffer, offset, length) for consecutive pieces of total bytes, reusing one buffer.
bool copyInChunks(qint64 total, const std::function<bool(char *, qint64, int)> &step)
{
    QByteArray buffer(int(qMin(chunkSize, total)), Qt::Uninitialized);
    for (qint64 offset = 0; offset < total;) {
        const int length = int(qMin<qint64>(buffer.size(), total - offset));
        if (!step(buffer.data(), offset, length))
            return false;
        offset += length;
    }
    return true;
}

// Row id of the content row of item id, or -1. The query is finalized, so that no statement
// stays active while a BLOB is written or the transaction ends.
qint64 contentRowId(SqliteWrapper &wrapper, int itemId)
{
    if (!firstRow(wrapper, QStringLiteral("select rowid from ItemContents") + whereItem(itemId)))
        return -1;
    const qint64 rowId = wrapper.value(0).toLongLong();
    wrapper.finalize();
    return rowId;
}

// Inserts the directory row of a new item; its id, or -1 when the row was not stored.
int insertDirectoryRow(SqliteWrapper &wrapper, const QString &name, const QString &image,
                       qint64 size)
{
    const QString now = TimeText::now();
    const QString sql =
        QStringLiteral("insert into ItemLists (ItemID,ParentID,CreateTime,LastTime,ItemName,"
                       "ItemType,ItemImage,ItemEncrypt,ItemSize,Remark)"
                       " Values (NULL,-1,:createTime,:lastTime,:name,") +
        number(kindNumber(KindWords::fileKindOf(name))) + QStringLiteral(",:image,0,") +
        number(size) + QStringLiteral(",'')");
    if (!writeRows(wrapper, sql,
                   {{QStringLiteral(":createTime"), now},
                    {QStringLiteral(":lastTime"), now},
                    {QStringLiteral(":name"), name},
                    {QStringLiteral(":image"), image}}) ||
        !firstRow(wrapper, QStringLiteral("select last_insert_rowid() from ItemLists")))
        return -1;
    const int itemId = wrapper.value(0).toInt();
    wrapper.finalize();
    return itemId > 0 ? itemId : -1;
}

QString contentInsert(int itemId, const QString &value)
{
    return QStringLiteral("insert into ItemContents (ItemID,ItemIndex,Item,Remark) values(") +
           number(itemId) + QStringLiteral(",1,") + value + QStringLiteral(",'')");
}
} // namespace

ItemStore::ItemStore(const QString &path, const ArchiveKey &key) : m_path(path), m_key(key)
{
    isOpen();
}

ItemStore::~ItemStore() = default;

bool ItemStore::FileIdentity::operator==(const FileIdentity &other) const
{
    return device == other.device && inode == other.inode;
}

std::optional<ItemStore::FileIdentity> ItemStore::identityOf(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity{quint64(status.st_dev), quint64(status.st_ino)};
}

// The file is identified before it is opened: a file renamed over it in between is taken for a
// replacement at the next operation and opened again, never the other way round. Opening would
// create a missing file, so a missing file is not opened.
bool ItemStore::isOpen() const
{
    const std::optional<FileIdentity> found = identityOf(m_path);
    if (m_database && found && m_opened == found)
        return m_database->isOpen();
    m_database = std::make_unique<SqliteDatabase>();
    m_opened = found;
    if (found)
        m_database->open(m_path, m_key);
    return m_database->isOpen();
}

void ItemStore::setCommitObserver(const CommitObserver &observer)
{
    m_observer = observer;
}

void ItemStore::close()
{
    m_database.reset();
    m_opened.reset();
}

// The whole listing is read before returning: a query left open would keep the archive
// read-locked, and every change to it meanwhile would wait for the busy timeout and fail.
QList<ItemRecord> ItemStore::items() const
{
    QList<ItemRecord> records;
    if (!isOpen())
        return records;
    SqliteWrapper wrapper(m_database.get());
    if (!wrapper.execute(itemRowQuery + QStringLiteral(" order by ItemID")))
        return records;
    while (wrapper.next())
        records.append(itemRecordOf(wrapper));
    return records;
}

std::optional<ItemRecord> ItemStore::record(int itemId) const
{
    if (!isOpen())
        return std::nullopt;
    SqliteWrapper wrapper(m_database.get());
    if (!firstRow(wrapper, itemRowQuery + whereItem(itemId)))
        return std::nullopt;
    return itemRecordOf(wrapper);
}

// Looking over every item of a kind, one query instead of one per item is what makes the
// export and the check-up of a large vault fast.
QList<std::pair<ItemRecord, QString>> ItemStore::textsOfKind(ItemKind kind) const
{
    QList<std::pair<ItemRecord, QString>> texts;
    if (!isOpen())
        return texts;
    SqliteWrapper wrapper(m_database.get());
    if (!wrapper.execute(contentsOfKindQuery(kind, QStringLiteral("C.Item"))))
        return texts;
    while (wrapper.next())
        texts.append({itemRecordOf(wrapper), QString::fromUtf8(storedBytes(wrapper.value(6)))});
    return texts;
}

// The content comes as bytes, so that SQLite makes no UTF-16 copy of it for the row, and is
// taken out of the row, so that the copy zeroed here is the only one outside SQLite.
QList<ItemStore::EntryPassword> ItemStore::entryPasswords() const
{
    QList<EntryPassword> passwords;
    if (!isOpen())
        return passwords;
    SqliteWrapper wrapper(m_database.get());
    if (!wrapper.execute(
            contentsOfKindQuery(ItemKind::PasswordEntry, QStringLiteral("cast(C.Item as blob)"))))
        return passwords;
    while (wrapper.next()) {
        QByteArray bytes = wrapper.takeValue(6).toByteArray();
        QString content = QString::fromUtf8(bytes);
        MemoryWipe::wipe(bytes);
        passwords.append({itemRecordOf(wrapper), PasswordEntry::passwordOf(content)});
        MemoryWipe::wipe(content);
    }
    return passwords;
}

QHash<int, QString> ItemStore::textsOf(const QVector<int> &itemIds) const
{
    // Bounds the statement's length however many items are asked for.
    constexpr int idsPerQuery = 500;
    QHash<int, QString> texts;
    if (!isOpen())
        return texts;
    SqliteWrapper wrapper(m_database.get());
    for (int from = 0; from < itemIds.size(); from += idsPerQuery) {
        QStringList ids;
        for (const int itemId : itemIds.mid(from, idsPerQuery))
            ids << number(itemId);
        if (!wrapper.execute(
                QStringLiteral("select ItemID,Item from ItemContents where ItemID in (") +
                ids.join(QLatin1Char(',')) + QLatin1Char(')')))
            return texts;
        while (wrapper.next())
            texts.insert(wrapper.value(0).toInt(),
                         QString::fromUtf8(storedBytes(wrapper.value(1))));
    }
    return texts;
}

QString ItemStore::text(int itemId) const
{
    const QByteArray bytes = contentBytes(itemId);
    return bytes.isNull() ? QString() : QString::fromUtf8(bytes);
}

QByteArray ItemStore::contentBytes(int itemId) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!copyContent(itemId, buffer, [&] { return buffer.open(QIODevice::WriteOnly); }))
        return QByteArray();
    // An empty stored value is still a row: empty, not absent.
    return bytes.isNull() ? QByteArray("") : bytes;
}

// A new file is readable by the owner only; an existing one keeps the permissions its owner
// gave it. QSaveFile writes the file a link names, so a link is refused, dangling or not, also
// one put there while the save opened; one put there later is replaced by the commit's rename.
bool ItemStore::exportContent(int itemId, const QString &targetFile) const
{
    if (DurableFile::isLink(targetFile))
        return false;
    QSaveFile target(targetFile);
    const bool existed = QFileInfo::exists(targetFile);
    return copyContent(itemId, target,
                       [&] {
                           return target.open(QIODevice::WriteOnly) &&
                                  !DurableFile::isLink(targetFile) &&
                                  (existed || target.setPermissions(QFileDevice::ReadOwner |
                                                                    QFileDevice::WriteOwner));
                       }) &&
           target.commit();
}

QString ItemStore::exportToFolder(int itemId, const QString &fileName, ExportFolder &folder) const
{
    QFile file;
    QString target;
    const bool exported = copyContent(itemId, file,
                                      [&] {
                                          target = folder.createFile(
                                              file, ArchiveFileName::finalPathComponent(fileName));
                                          return !target.isEmpty();
                                      }) &&
                          file.flush();
    file.close();
    return exported && QFileInfo::exists(target) ? target : QString();
}

std::optional<ItemStore::Summary> ItemStore::summary() const
{
    if (!QFileInfo::exists(m_path))
        return std::nullopt;
    Summary summary;
    summary.size = QFileInfo(m_path).size();
    summary.lastTime = TimeText::fallbackTime();
    if (!isOpen())
        return summary;
    SqliteWrapper wrapper(m_database.get());
    if (!firstRow(wrapper, QStringLiteral("select LastTime,archivesname from archivesInfo")))
        return summary;
    summary.lastTime = TimeText::timeOf(wrapper.value(0).toString());
    summary.name = wrapper.value(1).toString();
    if (firstRow(wrapper, QStringLiteral("select Count(*) from ItemLists")))
        summary.itemCount = wrapper.value(0).toInt();
    return summary;
}

bool ItemStore::readArchiveRecord(ArchiveRecord &record) const
{
    if (!isOpen())
        return false;
    SqliteWrapper wrapper(m_database.get());
    if (!firstRow(wrapper, QStringLiteral(
                               "select archivesname,ItemImage,needSyn,LastTime from archivesInfo")))
        return false;
    record.setName(wrapper.value(0).toString());
    record.setFileName(m_path);
    record.setImage(wrapper.value(1).toString());
    record.setNeedSyn(wrapper.value(2).toInt());
    record.setType(KindWords::archiveKindOf(record.image()));
    record.setLastTime(TimeText::timeOf(wrapper.value(3).toString()));
    if (firstRow(wrapper, QStringLiteral("select count(*) from ItemLists")))
        record.setItemCount(wrapper.value(0).toInt());
    return endsOnPageBoundary(wrapper);
}

// SQLite writes whole pages, so a file that ends inside a page was cut off (an interrupted
// copy or transfer). Its first pages still read, but the torn one would fail on first use,
// and listing it would offer it for synchronisation as if it were whole.
bool ItemStore::endsOnPageBoundary(SqliteWrapper &wrapper) const
{
    if (!firstRow(wrapper, QStringLiteral("PRAGMA page_size")))
        return false;
    const qint64 pageSize = wrapper.value(0).toLongLong();
    return pageSize > 0 && QFileInfo(m_path).size() % pageSize == 0;
}

std::optional<ItemRecord> ItemStore::addText(const QString &content, const QString &name,
                                             const QString &image)
{
    if (!isOpen())
        return std::nullopt;
    SqliteWrapper wrapper(m_database.get());
    wrapper.beginTransaction();
    int itemId = insertDirectoryRow(wrapper, name, image, content.size());
    if (itemId > 0 && !write(wrapper, contentInsert(itemId, QStringLiteral(":fileContent")),
                             {{QStringLiteral(":fileContent"), content}}))
        itemId = -1;
    return finishAdd(wrapper, itemId);
}

bool ItemStore::addTexts(const QList<NewText> &texts, const AddProgress &progress)
{
    QList<int> addedIds;
    const bool committed = commitChange([&](SqliteWrapper &wrapper) {
        for (int i = 0; i < texts.size(); ++i) {
            const NewText &text = texts[i];
            const int itemId =
                insertDirectoryRow(wrapper, text.name, QString(), text.content.size());
            if (itemId < 0 || !write(wrapper, contentInsert(itemId, QStringLiteral(":fileContent")),
                                     {{QStringLiteral(":fileContent"), text.content}}))
                return false;
            addedIds.append(itemId);
            if (progress && !progress(i + 1, texts.size()))
                return false;
        }
        touchArchive(wrapper);
        return true;
    });
    // The records are read back only for an observer: an import of thousands goes without.
    if (committed)
        report({m_observer ? recordsOf(addedIds) : QList<ItemRecord>(), {}, {}, {}});
    return committed;
}

// The records of items added in one transaction, read in one query: none of them has an id
// below the first one's.
QList<ItemRecord> ItemStore::recordsOf(const QList<int> &itemIds) const
{
    QList<ItemRecord> records;
    if (itemIds.isEmpty())
        return records;
    const QSet<int> wanted(itemIds.cbegin(), itemIds.cend());
    SqliteWrapper wrapper(m_database.get());
    if (!wrapper.execute(itemRowQuery + QStringLiteral(" where ItemID>=") +
                         number(itemIds.first()) + QStringLiteral(" order by ItemID")))
        return records;
    while (wrapper.next()) {
        if (wanted.contains(wrapper.value(0).toInt()))
            records.append(itemRecordOf(wrapper));
    }
    return records;
}

// The summary is read after the change, so that it holds the change's figures.
void ItemStore::report(Committed committed) const
{
    if (!m_observer)
        return;
    committed.summary = summary().value_or(Summary());
    m_observer(committed);
}

// The file is opened before anything else, and its type and size are taken from the open
// file: the path may name a link, a pipe or a file that reports no size, as /proc files do.
ItemStore::FileAddition ItemStore::addFile(const QString &filePath, bool withThumbnail)
{
    FileAddition addition;
    SourceFile source(filePath);
    if (!source.open()) {
        addition.refusalTitle = QStringLiteral("添加文件");
        addition.refusal = source.refusal();
        return addition;
    }
    if (source.size() > maxFileSize) {
        addition.refusalTitle = QStringLiteral("文件");
        addition.refusal = QStringLiteral("文件太大，无法添加到保险箱");
        return addition;
    }
    const QString image =
        withThumbnail ? BoundedImage::thumbnailBase64(filePath, BoundedImage::rowThumbnailSide)
                      : QString();
    if (!isOpen())
        return addition;
    SqliteWrapper wrapper(m_database.get());
    wrapper.beginTransaction();
    int itemId = insertDirectoryRow(wrapper, source.name(), QString(), source.size());
    if (itemId > 0 && !insertFileContent(wrapper, itemId, source))
        itemId = -1;
    if (source.changed()) {
        wrapper.rollbackTransaction();
        addition.refusalTitle = QStringLiteral("添加文件");
        addition.refusal = source.refusal();
        return addition;
    }
    if (itemId > 0 && withThumbnail)
        run(wrapper, QStringLiteral("update ItemLists set ItemImage=:image") + whereItem(itemId),
            {{QStringLiteral(":image"), image}});
    addition.record = finishAdd(wrapper, itemId);
    return addition;
}

std::optional<ItemRecord> ItemStore::rename(int itemId, const QString &name)
{
    return setColumn(itemId, QStringLiteral("ItemName"), name);
}

std::optional<ItemRecord> ItemStore::setImage(int itemId, const QString &image)
{
    return setColumn(itemId, QStringLiteral("ItemImage"), image);
}

std::optional<ItemRecord> ItemStore::updateText(int itemId, const QString &text)
{
    return committedRecord(itemId, [&](SqliteWrapper &wrapper) {
        if (!writeRows(wrapper,
                       QStringLiteral("update ItemContents set Item = :text") + whereItem(itemId),
                       {{QStringLiteral(":text"), text}}))
            return false;
        touchArchive(wrapper);
        touchItem(wrapper, itemId, text.size());
        return true;
    });
}

std::optional<ItemRecord> ItemStore::rewriteEntry(int itemId, const QString &name,
                                                  const QString &image, const QString &content)
{
    return committedRecord(itemId, [&](SqliteWrapper &wrapper) {
        if (!writeRows(wrapper,
                       QStringLiteral("update ItemLists set ItemName = :name, ItemImage = :image") +
                           whereItem(itemId),
                       {{QStringLiteral(":name"), name}, {QStringLiteral(":image"), image}}) ||
            !writeRows(wrapper,
                       QStringLiteral("update ItemContents set Item = :text") + whereItem(itemId),
                       {{QStringLiteral(":text"), content}}))
            return false;
        touchArchive(wrapper);
        touchItem(wrapper, itemId, content.size());
        return true;
    });
}

// Both rows go in one transaction, so a refused deletion leaves the item whole instead of a
// listing without content.
bool ItemStore::remove(int itemId)
{
    bool listed = false;
    const bool committed = commitChange([&](SqliteWrapper &wrapper) {
        if (!write(wrapper, QStringLiteral("delete from ItemContents") + whereItem(itemId)) ||
            !write(wrapper, QStringLiteral("delete from ItemLists") + whereItem(itemId)))
            return false;
        listed = wrapper.changes() > 0;
        touchArchive(wrapper);
        return true;
    });
    if (committed)
        report({{}, {}, listed ? std::optional<int>(itemId) : std::nullopt, {}});
    return committed;
}

// A failed compaction left the file as it was.
bool ItemStore::vacuum()
{
    if (!isOpen())
        return false;
    SqliteWrapper wrapper(m_database.get());
    if (!write(wrapper, QStringLiteral("vacuum")))
        return false;
    touchArchive(wrapper);
    report({});
    return true;
}

bool ItemStore::setArchiveName(const QString &name)
{
    if (!isOpen())
        return false;
    SqliteWrapper wrapper(m_database.get());
    if (!writeRows(
            wrapper,
            QStringLiteral("update archivesInfo set archivesname=:name,LastTime=:lastTime"),
            {{QStringLiteral(":name"), name}, {QStringLiteral(":lastTime"), TimeText::now()}}))
        return false;
    report({});
    return true;
}

// Runs change, with its bookkeeping, as one transaction; true only when it was committed.
bool ItemStore::commitChange(const Change &change)
{
    if (!isOpen())
        return false;
    SqliteWrapper wrapper(m_database.get());
    if (wrapper.beginTransaction() && change(wrapper) && wrapper.commitTransaction() &&
        !m_database->inTransaction())
        return true;
    wrapper.rollbackTransaction();
    return false;
}

std::optional<ItemRecord> ItemStore::committedRecord(int itemId, const Change &change)
{
    if (!commitChange(change))
        return std::nullopt;
    const std::optional<ItemRecord> stored = record(itemId);
    report({{}, stored, {}, {}});
    return stored;
}

// Changes one text column of an item's directory row and records the change.
std::optional<ItemRecord> ItemStore::setColumn(int itemId, const QString &column,
                                               const QString &value)
{
    return committedRecord(itemId, [&](SqliteWrapper &wrapper) {
        if (!writeRows(wrapper,
                       QStringLiteral("update ItemLists set ") + column +
                           QStringLiteral(" = :value") + whereItem(itemId),
                       {{QStringLiteral(":value"), value}}))
            return false;
        touchArchive(wrapper);
        touchItem(wrapper, itemId, 0);
        return true;
    });
}

// Ends an add transaction. The item counts as added only when its content row is there,
// the commit went through and the row is still there afterwards; otherwise everything
// is rolled back and the add reports a storage failure.
std::optional<ItemRecord> ItemStore::finishAdd(SqliteWrapper &wrapper, int itemId)
{
    if (itemId > 0 && contentRowId(wrapper, itemId) > 0) {
        touchArchive(wrapper);
        if (wrapper.commitTransaction() && !m_database->inTransaction() &&
            contentRowId(wrapper, itemId) > 0) {
            const std::optional<ItemRecord> added = record(itemId);
            if (added)
                report({{*added}, {}, {}, {}});
            return added;
        }
    }
    wrapper.rollbackTransaction();
    return std::nullopt;
}

// Stores the file as the content row of item id: the row is inserted as a zero-filled BLOB
// of the file's size and the file is streamed into it, so at most one chunk of the file is
// in memory. The stored value is the same single BLOB as if it had been bound whole. False
// also when the file turned out to hold more or less than its size.
bool ItemStore::insertFileContent(SqliteWrapper &wrapper, int itemId, SourceFile &source)
{
    const qint64 size = source.size();
    if (!write(wrapper, contentInsert(itemId, QStringLiteral("zeroblob(") + number(size) +
                                                  QLatin1Char(')'))))
        return false;
    const qint64 rowId = contentRowId(wrapper, itemId);
    SqliteBlob blob(m_database.get());
    return rowId > 0 &&
           blob.open(QStringLiteral("ItemContents"), QStringLiteral("Item"), rowId, true) &&
           blob.size() == size &&
           copyInChunks(size,
                        [&](char *buffer, qint64 offset, int length) {
                            return source.read(buffer, length) &&
                                   blob.write(offset, buffer, length);
                        }) &&
           source.finishReading();
}

// Writes the content of item id to target, which openTarget opens once the content is known
// to exist: a BLOB is streamed in chunks, a text value is written as UTF-8.
bool ItemStore::copyContent(int itemId, QIODevice &target,
                            const std::function<bool()> &openTarget) const
{
    if (!isOpen())
        return false;
    SqliteWrapper wrapper(m_database.get());
    if (!firstRow(wrapper, QStringLiteral("select rowid,typeof(Item) from ItemContents") +
                               whereItem(itemId)))
        return false;
    const qint64 rowId = wrapper.value(0).toLongLong();
    const bool isBlob = wrapper.value(1).toString() == QLatin1String("blob");
    wrapper.finalize();
    if (!openTarget())
        return false;
    if (isBlob) {
        SqliteBlob blob(m_database.get());
        return blob.open(QStringLiteral("ItemContents"), QStringLiteral("Item"), rowId, false) &&
               copyInChunks(blob.size(), [&](char *buffer, qint64 offset, int length) {
                   return blob.read(offset, buffer, length) &&
                          target.write(buffer, length) == length;
               });
    }
    if (!firstRow(wrapper,
                  QStringLiteral("select Item from ItemContents where rowid=") + number(rowId)))
        return false;
    const QByteArray bytes = storedBytes(wrapper.value(0));
    return target.write(bytes) == bytes.size();
}
