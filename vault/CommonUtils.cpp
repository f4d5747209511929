#include "CommonUtils.h"

#include "BoundedImage.h"
#include "ExportFolder.h"
#include "SourceFile.h"
#include "SqliteBlob.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StorageFolders.h"
#include "UserPrompt.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QSaveFile>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>

const QString CommonUtils::timePattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString CommonUtils::vaultFolderName = QStringLiteral("data");
const QString CommonUtils::tempFolderName = QStringLiteral("temp");
const QString CommonUtils::passwordSuffix = QStringLiteral("pass");

namespace {
const QStringList &archiveKindWords()
{
    static const QStringList words = {QStringLiteral("password"), QStringLiteral("document"),
                                      QStringLiteral("photo"), QStringLiteral("sound"),
                                      QStringLiteral("other")};
    return words;
}
} // namespace

// Beside the program, unless its folder cannot hold it (StorageFolders).
QString CommonUtils::vaultFolderPath()
{
    return StorageFolders::base() + QLatin1Char('/') + vaultFolderName;
}

// The user's private runtime folder where there is one (StorageFolders).
QString CommonUtils::tempFolderPath()
{
    return StorageFolders::exportRoot();
}

QString CommonUtils::newArchiveFileName()
{
    QString name = QUuid::createUuid().toString();
    name.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    return name + QStringLiteral(".dat");
}

QString CommonUtils::currentTimeText()
{
    return timeText(QDateTime::currentDateTime());
}

QString CommonUtils::timeText(const QDateTime &time)
{
    return QLocale::c().toString(time, timePattern);
}

QDateTime CommonUtils::parsedTime(const QString &text)
{
    return QLocale::c().toDateTime(text, timePattern);
}

QDateTime CommonUtils::fallbackTime()
{
    return parsedTime(QStringLiteral("2010-01-01 01:01:01"));
}

QDateTime CommonUtils::timeFromText(const QString &text)
{
    const QDateTime time = parsedTime(text.trimmed());
    return time.isValid() ? time : fallbackTime();
}

ArchiveKind CommonUtils::archiveKindCode(const QString &word)
{
    // An unknown word has no index, which reads as "other".
    return archiveKindFromNumber(archiveKindWords().indexOf(word));
}

QString CommonUtils::archiveKindWord(ArchiveKind kind)
{
    return archiveKindWords().value(kindNumber(kind), QStringLiteral("other"));
}

ItemKind CommonUtils::fileKindOf(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    static const QStringList text = {"txt", "ini", "xml"};
    static const QStringList word = {"doc", "docx"};
    static const QStringList sheet = {"xls", "xlsx"};
    static const QStringList image = {"jpg", "jpeg", "png", "gif", "bmp", "tiff"};
    if (text.contains(suffix))
        return ItemKind::PlainText;
    if (suffix == passwordSuffix)
        return ItemKind::PasswordEntry;
    if (word.contains(suffix))
        return ItemKind::WordDocument;
    if (sheet.contains(suffix))
        return ItemKind::Spreadsheet;
    if (image.contains(suffix))
        return ItemKind::Image;
    return ItemKind::OtherFile;
}

QString CommonUtils::archiveKindIcon(ArchiveKind kind, bool active)
{
    return QStringLiteral(":/image/") + archiveKindWord(kind) +
           (active ? QStringLiteral(".png") : QStringLiteral("_0.png"));
}

QString CommonUtils::fileKindIcon(ItemKind kind)
{
    switch (kind) {
    case ItemKind::PasswordEntry:
        return QStringLiteral(":/image/lock.png");
    case ItemKind::PlainText:
        return QStringLiteral(":/image/text.png");
    case ItemKind::Image:
        return QStringLiteral(":/image/image.png");
    case ItemKind::WordDocument:
        return QStringLiteral(":/image/word.png");
    case ItemKind::Spreadsheet:
        return QStringLiteral(":/image/excel.png");
    case ItemKind::OtherFile:
        break;
    }
    return QStringLiteral(":/image/file.png");
}

QString CommonUtils::storedText(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString CommonUtils::finalPathComponent(const QString &name)
{
    const int slash = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(slash + 1);
}

// ---- Item operations ----

const qint64 CommonUtils::maxFileSize = 104857600;

namespace {
// Large contents move between files and archives through one buffer of this size.
const qint64 chunkSize = 1024 * 1024;

// One archive opened for one operation. The wrapper is declared last, so it is destroyed
// before the connection closes.
class ArchiveSession
{
public:
    bool open(const QString &path, const QString &key)
    {
        if (!QFileInfo::exists(path) || !m_database.open(path, key))
            return false;
        m_wrapper = std::make_unique<SqliteWrapper>(&m_database);
        return true;
    }
    SqliteDatabase *database() { return &m_database; }
    SqliteWrapper *wrapper() const { return m_wrapper.get(); }

private:
    SqliteDatabase m_database;
    std::unique_ptr<SqliteWrapper> m_wrapper;
};

QString number(qint64 value)
{
    return QString::number(value);
}

// Every user value reaches SQL as a named parameter; only integers are part of the text.
// Every value bound here is a text, stored as '' when empty.
bool run(SqliteWrapper *wrapper, const QString &sql, const QHash<QString, QString> &values = {})
{
    if (!wrapper->prepare(sql))
        return false;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        wrapper->bindValue(it.key(), CommonUtils::storedText(it.value()));
    return wrapper->exec();
}

// A write counts only when its statement ran to its end: exec() also accepts a statement that
// SQLite refuses while running (a read-only or locked file, a failing trigger or constraint).
bool write(SqliteWrapper *wrapper, const QString &sql, const QHash<QString, QString> &values = {})
{
    return run(wrapper, sql, values) && !wrapper->stepFailed();
}

// A write to existing rows counts only when it found a row to change.
bool writeRows(SqliteWrapper *wrapper, const QString &sql,
               const QHash<QString, QString> &values = {})
{
    return write(wrapper, sql, values) && wrapper->changes() > 0;
}

// Runs a query and makes its first row current; false when it failed or gave no row.
bool firstRow(SqliteWrapper *wrapper, const QString &sql)
{
    return wrapper->execute(sql) && wrapper->next();
}

QString contentText(const QVariant &value)
{
    return value.type() == QVariant::ByteArray ? QString::fromUtf8(value.toByteArray())
                                               : value.toString();
}

QByteArray contentBytes(const QVariant &value)
{
    return value.type() == QVariant::ByteArray ? value.toByteArray() : value.toString().toUtf8();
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
qint64 contentRowId(SqliteWrapper *wrapper, int itemId)
{
    if (!firstRow(wrapper,
                  QStringLiteral("select rowid from ItemContents where ItemID=") + number(itemId)))
        return -1;
    const qint64 rowId = wrapper->value(0).toLongLong();
    wrapper->finalize();
    return rowId;
}

// Inserts the directory row of a new item; its id, or -1. The connection is fresh, so
// last_insert_rowid() is 0 unless this insert really stored its row.
int insertDirectoryRow(SqliteWrapper *wrapper, const QString &name, const QString &image,
                       qint64 size)
{
    const QString now = CommonUtils::currentTimeText();
    const QString sql =
        QStringLiteral("insert into ItemLists (ItemID,ParentID,CreateTime,LastTime,ItemName,"
                       "ItemType,ItemImage,ItemEncrypt,ItemSize,Remark)"
                       " Values (NULL,-1,:createTime,:lastTime,:name,") +
        number(kindNumber(CommonUtils::fileKindOf(name))) + QStringLiteral(",:image,0,") +
        number(size) + QStringLiteral(",'')");
    if (!run(wrapper, sql,
             {{QStringLiteral(":createTime"), now},
              {QStringLiteral(":lastTime"), now},
              {QStringLiteral(":name"), name},
              {QStringLiteral(":image"), image}}) ||
        !firstRow(wrapper, QStringLiteral("select last_insert_rowid() from ItemLists")))
        return -1;
    const int itemId = wrapper->value(0).toInt();
    return itemId > 0 ? itemId : -1;
}

QString contentInsert(int itemId, const QString &value)
{
    return QStringLiteral("insert into ItemContents (ItemID,ItemIndex,Item,Remark) values(") +
           number(itemId) + QStringLiteral(",1,") + value + QStringLiteral(",'')");
}

// Stores the file as the content row of item id: the row is inserted as a zero-filled BLOB
// of the file's size and the file is streamed into it, so at most one chunk of the file is
// in memory. The stored value is the same single BLOB as if it had been bound whole. False
// also when the file turned out to hold more or less than its size.
bool insertFileContent(ArchiveSession &session, int itemId, SourceFile &source)
{
    const qint64 size = source.size();
    if (!session.wrapper()->execute(
            contentInsert(itemId, QStringLiteral("zeroblob(") + number(size) + QLatin1Char(')'))))
        return false;
    const qint64 rowId = contentRowId(session.wrapper(), itemId);
    SqliteBlob blob(session.database());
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

// Ends an add transaction. The item counts as added only when its content row is there,
// the commit went through and the row is still there afterwards; otherwise everything
// is rolled back and the add reports a storage failure.
int finishAdd(ArchiveSession &session, int itemId)
{
    SqliteWrapper *wrapper = session.wrapper();
    if (itemId > 0 && contentRowId(wrapper, itemId) > 0) {
        CommonUtils::touchArchive(wrapper);
        wrapper->commitTransaction();
        if (!session.database()->inTransaction() && contentRowId(wrapper, itemId) > 0)
            return itemId;
    }
    wrapper->rollbackTransaction();
    return -1;
}

// Writes the content of item id to target, which openTarget opens once the content is known
// to exist: a BLOB is streamed in chunks, a text value is written as UTF-8.
bool exportContent(const QString &path, const QString &key, int itemId, QFileDevice &target,
                   const std::function<bool()> &openTarget)
{
    ArchiveSession session;
    if (!session.open(path, key))
        return false;
    SqliteWrapper *wrapper = session.wrapper();
    if (!firstRow(wrapper, QStringLiteral("select rowid,typeof(Item) from ItemContents "
                                          "where ItemID=") +
                               number(itemId)))
        return false;
    const qint64 rowId = wrapper->value(0).toLongLong();
    const bool isBlob = wrapper->value(1).toString() == QLatin1String("blob");
    if (!openTarget())
        return false;
    if (isBlob) {
        wrapper->finalize();
        SqliteBlob blob(session.database());
        return blob.open(QStringLiteral("ItemContents"), QStringLiteral("Item"), rowId, false) &&
               copyInChunks(blob.size(),
                            [&](char *buffer, qint64 offset, int length) {
                                return blob.read(offset, buffer, length) &&
                                       target.write(buffer, length) == length;
                            }) &&
               target.flush();
    }
    if (!firstRow(wrapper,
                  QStringLiteral("select Item from ItemContents where rowid=") + number(rowId)))
        return false;
    const QByteArray bytes = contentBytes(wrapper->value(0));
    return target.write(bytes) == bytes.size() && target.flush();
}

// Runs change, with its bookkeeping, as one transaction; true only when it was committed.
bool commitChange(ArchiveSession &session, const std::function<bool(SqliteWrapper *)> &change)
{
    SqliteWrapper *wrapper = session.wrapper();
    if (wrapper->beginTransaction() && change(wrapper) && wrapper->commitTransaction() &&
        !session.database()->inTransaction())
        return true;
    wrapper->rollbackTransaction();
    return false;
}

// Changes one text column of an item's directory row and records the change; false when the
// item was not changed.
bool setItemColumn(const QString &path, const QString &key, int itemId, const QString &column,
                   const QString &value)
{
    ArchiveSession session;
    return session.open(path, key) && commitChange(session, [&](SqliteWrapper *wrapper) {
               if (!writeRows(wrapper,
                              QStringLiteral("update ItemLists set ") + column +
                                  QStringLiteral(" = :value where ItemID=") + number(itemId),
                              {{QStringLiteral(":value"), value}}))
                   return false;
               CommonUtils::touchArchive(wrapper);
               CommonUtils::touchItem(wrapper, itemId, 0);
               return true;
           });
}
} // namespace

QString CommonUtils::readItemText(const QString &path, const QString &key, int itemId)
{
    ArchiveSession session;
    if (!session.open(path, key) ||
        !firstRow(session.wrapper(),
                  QStringLiteral("select Item from ItemContents where ItemID=") + number(itemId)))
        return QString();
    return contentText(session.wrapper()->value(0));
}

void CommonUtils::readArchiveSummary(const QString &path, const QString &key, qint64 &size,
                                     QDateTime &lastTime, int &itemCount)
{
    if (!QFileInfo::exists(path))
        return;
    size = QFileInfo(path).size();
    lastTime = fallbackTime();
    ArchiveSession session;
    if (!session.open(path, key))
        return;
    SqliteWrapper *wrapper = session.wrapper();
    if (!firstRow(wrapper, QStringLiteral("select LastTime from archivesInfo")))
        return;
    lastTime = timeFromText(wrapper->value(0).toString());
    if (firstRow(wrapper, QStringLiteral("select Count(*) from ItemLists")))
        itemCount = wrapper->value(0).toInt();
}

void CommonUtils::readItemTimeAndSize(const QString &path, const QString &key, int itemId,
                                      qint64 &size, QDateTime &lastTime)
{
    if (!QFileInfo::exists(path))
        return;
    size = 0;
    lastTime = fallbackTime();
    ArchiveSession session;
    if (!session.open(path, key))
        return;
    SqliteWrapper *wrapper = session.wrapper();
    if (!firstRow(wrapper, QStringLiteral("select LastTime,ItemSize from ItemLists where ItemID=") +
                               number(itemId)))
        return;
    lastTime = timeFromText(wrapper->value(0).toString());
    size = wrapper->value(1).toInt();
}

void CommonUtils::readItemRecord(const QString &path, const QString &key, int itemId,
                                 ItemRecord &record)
{
    ArchiveSession session;
    if (!session.open(path, key))
        return;
    SqliteWrapper *wrapper = session.wrapper();
    if (!firstRow(wrapper,
                  QStringLiteral("select * from ItemLists where ItemID=") + number(itemId)))
        return;
    fillItemRecord(*wrapper, record);
}

void CommonUtils::fillItemRecord(const SqliteWrapper &row, ItemRecord &record)
{
    record.setItemId(row.value(0).toInt());
    record.setLastTime(timeFromText(row.value(3).toString()));
    record.setName(row.value(4).toString());
    record.setType(itemKindFromNumber(row.value(5).toInt()));
    record.setImage(row.value(6).toString());
    record.setSize(row.value(8).toLongLong());
}

void CommonUtils::touchArchive(SqliteWrapper *wrapper)
{
    if (wrapper)
        run(wrapper, QStringLiteral("update archivesInfo set LastTime=:lastTime"),
            {{QStringLiteral(":lastTime"), currentTimeText()}});
}

// A size of 0 or less leaves ItemSize as it is.
void CommonUtils::touchItem(SqliteWrapper *wrapper, int itemId, qint64 size)
{
    if (!wrapper)
        return;
    const QString sizePart =
        size > 0 ? QStringLiteral("ItemSize=") + number(size) + QLatin1Char(',') : QString();
    run(wrapper,
        QStringLiteral("update ItemLists set ") + sizePart +
            QStringLiteral("LastTime=:lastTime where ItemID=") + number(itemId),
        {{QStringLiteral(":lastTime"), currentTimeText()}});
}

// True when neither row of the item is left, also when there was no such item. Both rows go
// in one transaction, so a refused deletion leaves the item whole instead of a listing without
// content.
bool CommonUtils::deleteItem(const QString &path, const QString &key, int itemId)
{
    ArchiveSession session;
    const QString where = QStringLiteral(" where ItemID=") + number(itemId);
    return session.open(path, key) && commitChange(session, [&](SqliteWrapper *wrapper) {
               if (!write(wrapper, QStringLiteral("delete from ItemContents") + where) ||
                   !write(wrapper, QStringLiteral("delete from ItemLists") + where))
                   return false;
               touchArchive(wrapper);
               return true;
           });
}

// Only a compaction that went through counts as a change: a failed one left the file as it was.
bool CommonUtils::vacuumArchive(const QString &path, const QString &key)
{
    ArchiveSession session;
    if (!session.open(path, key) || !write(session.wrapper(), QStringLiteral("vacuum")))
        return false;
    touchArchive(session.wrapper());
    return true;
}

int CommonUtils::addTextItem(const QString &path, const QString &key, const QString &content,
                             const QString &name, const QString &image)
{
    ArchiveSession session;
    if (!session.open(path, key))
        return -1;
    SqliteWrapper *wrapper = session.wrapper();
    wrapper->beginTransaction();
    int itemId = insertDirectoryRow(wrapper, name, image, content.size());
    if (itemId > 0 && !run(wrapper, contentInsert(itemId, QStringLiteral(":fileContent")),
                           {{QStringLiteral(":fileContent"), content}}))
        itemId = -1;
    return finishAdd(session, itemId);
}

bool CommonUtils::setArchiveName(const QString &path, const QString &key, const QString &name)
{
    ArchiveSession session;
    return session.open(path, key) &&
           writeRows(
               session.wrapper(),
               QStringLiteral("update archivesInfo set archivesname=:name,LastTime=:lastTime"),
               {{QStringLiteral(":name"), name}, {QStringLiteral(":lastTime"), currentTimeText()}});
}

bool CommonUtils::updateItemText(const QString &path, const QString &key, int itemId,
                                 const QString &text)
{
    ArchiveSession session;
    return session.open(path, key) && commitChange(session, [&](SqliteWrapper *wrapper) {
               if (!writeRows(wrapper,
                              QStringLiteral("update ItemContents set Item = :text where ItemID=") +
                                  number(itemId),
                              {{QStringLiteral(":text"), text}}))
                   return false;
               touchArchive(wrapper);
               touchItem(wrapper, itemId, text.size());
               return true;
           });
}

bool CommonUtils::setItemName(const QString &path, const QString &key, int itemId,
                              const QString &name)
{
    return setItemColumn(path, key, itemId, QStringLiteral("ItemName"), name);
}

bool CommonUtils::setItemImage(const QString &path, const QString &key, int itemId,
                               const QString &image)
{
    return setItemColumn(path, key, itemId, QStringLiteral("ItemImage"), image);
}

bool CommonUtils::rewriteEntry(const QString &path, const QString &key, int itemId,
                               const QString &name, const QString &image, const QString &content)
{
    ArchiveSession session;
    const QString where = QStringLiteral(" where ItemID=") + number(itemId);
    return session.open(path, key) && commitChange(session, [&](SqliteWrapper *wrapper) {
               if (!writeRows(
                       wrapper,
                       QStringLiteral("update ItemLists set ItemName = :name, "
                                      "ItemImage = :image") +
                           where,
                       {{QStringLiteral(":name"), name}, {QStringLiteral(":image"), image}}) ||
                   !writeRows(wrapper,
                              QStringLiteral("update ItemContents set Item = :text") + where,
                              {{QStringLiteral(":text"), content}}))
                   return false;
               touchArchive(wrapper);
               touchItem(wrapper, itemId, content.size());
               return true;
           });
}

// The user's file is replaced only once the new content is complete: a failed export leaves
// the old file as it was. A new file is readable by the owner only; an existing one keeps
// the permissions its owner gave it.
bool CommonUtils::exportItemContent(const QString &path, const QString &key,
                                    const QString &targetFile, int itemId)
{
    QSaveFile target(targetFile);
    const bool existed = QFileInfo::exists(targetFile);
    return exportContent(path, key, itemId, target,
                         [&] {
                             return target.open(QIODevice::WriteOnly) &&
                                    (existed || target.setPermissions(QFileDevice::ReadOwner |
                                                                      QFileDevice::WriteOwner));
                         }) &&
           target.commit();
}

void CommonUtils::openItemExternally(const QString &path, const QString &key, int itemId,
                                     const QString &fileName)
{
    QFile file;
    QString target;
    const bool exported = exportContent(path, key, itemId, file, [&] {
        target = ExportFolder::current().createFile(file, finalPathComponent(fileName));
        return !target.isEmpty();
    });
    file.close();
    if (exported && QFileInfo::exists(target))
        QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}

QString CommonUtils::thumbnailBase64(const QString &imagePath, int side)
{
    if (!QFileInfo::exists(imagePath))
        return QString();
    const QImage image = BoundedImage::fromFile(imagePath, QSize(side, side));
    if (image.isNull())
        return QString();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.scaled(side, side, Qt::KeepAspectRatio, Qt::FastTransformation)
             .save(&buffer, "PNG", 64))
        return QString();
    return QString::fromLatin1(png.toBase64());
}

int CommonUtils::addFileItem(QWidget *parent, const QString &path, const QString &key,
                             ItemKind addKind)
{
    if (!QFileInfo::exists(path)) {
        UserPrompt::critical(parent, QStringLiteral("添加文件"),
                             QStringLiteral("请首先选择一个文件夹"));
        return -2;
    }
    const QString filter = addKind == ItemKind::Image
                               ? QStringLiteral("图片文件 (*.jpg *.jpeg *.png *.bmp *.gif *.tiff)")
                               : QStringLiteral("所有文件 (*)");
    const QString chosen = UserPrompt::openFileName(parent, QStringLiteral("打开文件..."), filter);
    // A file that went away after it was chosen is as good as a cancel.
    if (!QFileInfo::exists(chosen))
        return -2;
    return addFileFromDisk(parent, path, key, chosen, addKind == ItemKind::Image);
}

// The file is opened before anything else, and its type and size are taken from the open
// file: the path may name a link, a pipe or a file that reports no size, as /proc files do.
int CommonUtils::addFileFromDisk(QWidget *parent, const QString &path, const QString &key,
                                 const QString &filePath, bool withThumbnail)
{
    SourceFile source(filePath);
    if (!source.open()) {
        UserPrompt::critical(parent, QStringLiteral("添加文件"), source.refusal());
        return -2;
    }
    if (source.size() > maxFileSize) {
        UserPrompt::critical(parent, QStringLiteral("文件"),
                             QStringLiteral("文件太大，无法添加到保险箱"));
        return -2;
    }
    const QString image = withThumbnail ? thumbnailBase64(filePath, rowThumbnailSide) : QString();

    ArchiveSession session;
    if (!session.open(path, key))
        return -1;
    SqliteWrapper *wrapper = session.wrapper();
    wrapper->beginTransaction();
    int itemId = insertDirectoryRow(wrapper, source.name(), QString(), source.size());
    if (itemId > 0 && !insertFileContent(session, itemId, source))
        itemId = -1;
    if (source.changed()) {
        wrapper->rollbackTransaction();
        UserPrompt::critical(parent, QStringLiteral("添加文件"), source.refusal());
        return -2;
    }
    if (itemId > 0 && withThumbnail)
        run(wrapper,
            QStringLiteral("update ItemLists set ItemImage=:image where ItemID=") + number(itemId),
            {{QStringLiteral(":image"), image}});
    return finishAdd(session, itemId);
}
