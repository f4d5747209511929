#ifndef COMMONUTILS_H
#define COMMONUTILS_H

#include "ItemRecord.h"
#include "Kinds.h"

#include <QDateTime>
#include <QObject>
#include <QString>

class QWidget;

// Static helpers for paths, names, times, kinds and icons, and the item operations on
// archive files. Never instantiated for work.
class CommonUtils : public QObject
{
    Q_OBJECT
public:
    explicit CommonUtils(QObject *parent = nullptr) : QObject(parent) {}

    static const QString timePattern;
    static const QString vaultFolderName;
    static const QString tempFolderName;
    static const QString passwordSuffix;

    static QString vaultFolderPath();
    // The root under which each run exports items into a folder of its own (ExportFolder).
    static QString tempFolderPath();
    static QString newArchiveFileName();
    // Time texts are stored, sent and compared, so they are always written and read with the
    // C locale's digits, whatever the user's locale.
    static QString currentTimeText();
    static QString timeText(const QDateTime &time);
    // Invalid when text is not a time text.
    static QDateTime parsedTime(const QString &text);
    static QDateTime timeFromText(const QString &text);
    static QDateTime fallbackTime();
    static ArchiveKind archiveKindCode(const QString &word);
    static QString archiveKindWord(ArchiveKind kind);
    static ItemKind fileKindOf(const QString &fileName);
    static QString archiveKindIcon(ArchiveKind kind, bool active);
    static QString fileKindIcon(ItemKind kind);
    // The text to bind for a stored text: never null, as a null QString is bound as SQL NULL
    // where the format stores ''.
    static QString storedText(const QString &text);
    // The part after the last "/" or "\\"; the whole text when it has neither.
    static QString finalPathComponent(const QString &name);

    // Item operations, each on an ItemStore opened for its own duration. Add results: the new item
    // id, -1 for a storage failure, -2 (addFileItem only) when nothing was added by the user's
    // choice or the size limit.
    static const qint64 maxFileSize;

    static QString readItemText(const QString &path, const QString &key, int itemId);
    static void readArchiveSummary(const QString &path, const QString &key, qint64 &size,
                                   QDateTime &lastTime, int &itemCount);
    static void readItemTimeAndSize(const QString &path, const QString &key, int itemId,
                                    qint64 &size, QDateTime &lastTime);
    static void readItemRecord(const QString &path, const QString &key, int itemId,
                               ItemRecord &record);
    // The writes below report whether they really changed the archive: false when it did not
    // open, SQLite refused the statement, or (for updates) there was no such item.
    static bool deleteItem(const QString &path, const QString &key, int itemId);
    static bool vacuumArchive(const QString &path, const QString &key);
    static int addTextItem(const QString &path, const QString &key, const QString &content,
                           const QString &name, const QString &image);
    static bool setArchiveName(const QString &path, const QString &key, const QString &name);
    static bool updateItemText(const QString &path, const QString &key, int itemId,
                               const QString &text);
    static bool setItemName(const QString &path, const QString &key, int itemId,
                            const QString &name);
    static bool setItemImage(const QString &path, const QString &key, int itemId,
                             const QString &image);
    // A password entry's name, picture text and content in one transaction: all or nothing.
    static bool rewriteEntry(const QString &path, const QString &key, int itemId,
                             const QString &name, const QString &image, const QString &content);
    // False when nothing complete was written: archive not opened, no content row, or the
    // target could not be written.
    static bool exportItemContent(const QString &path, const QString &key,
                                  const QString &targetFile, int itemId);
    // Exports the item into this run's export folder (ExportFolder) and opens it there with
    // the desktop's program for its type.
    static void openItemExternally(const QString &path, const QString &key, int itemId,
                                   const QString &fileName);
    // The picture as Base64 PNG text that fits side × side, smaller pictures enlarged; empty
    // when the file is no picture or one of absurd size (BoundedImage).
    static QString thumbnailBase64(const QString &imagePath, int side);
    // Added pictures are stored with a thumbnail of this side, the most a list row shows.
    static constexpr int rowThumbnailSide = 64;
    // Asks for a file (a picture for ItemKind::Image) and adds it with addFileFromDisk.
    static int addFileItem(QWidget *parent, const QString &path, const QString &key,
                           ItemKind addKind);
    // Adds the file at filePath as an item named after it, of the kind its suffix gives;
    // withThumbnail stores a picture's thumbnail with it. Refused with a message (-2): a file
    // over maxFileSize, anything that is not a readable plain file, and a file that turns out
    // to hold more or less than the size it reports.
    static int addFileFromDisk(QWidget *parent, const QString &path, const QString &key,
                               const QString &filePath, bool withThumbnail);
};

#endif // COMMONUTILS_H
