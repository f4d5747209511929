#ifndef ITEMSTORE_H
#define ITEMSTORE_H

#include "ArchiveKey.h"
#include "ItemRecord.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class ArchiveRecord;
class ExportFolder;
class QIODevice;
class SqliteDatabase;
class SqliteWrapper;
class SourceFile;

// The items of one open archive. The archive is opened (under a text key, its key derived)
// once; every operation runs on that one connection and leaves no statement open, so that other
// connections to the file are never kept waiting by an idle store. A store may be kept for as
// long as the program runs: every operation first makes sure the connection is to the file now
// at the path (see isOpen). A store is used by one thread at a time.
class ItemStore
{
public:
    // What the archive says about itself beside its items. An archive that does not open
    // has its file's size, the fallback time and no count.
    struct Summary
    {
        qint64 size = 0;
        QDateTime lastTime;
        std::optional<int> itemCount;
        // None when the archive does not open.
        std::optional<QString> name;
    };

    // What one committed change did, with the archive's summary afterwards.
    struct Committed
    {
        QList<ItemRecord> added;
        std::optional<ItemRecord> changed;
        std::optional<int> removedId;
        Summary summary;
    };
    // Told of every change committed through the store, once it is on disk.
    using CommitObserver = std::function<void(const Committed &)>;

    // The outcome of adding a file: the stored record, or why nothing was added. A refusal
    // (with its title and text for the user) means the file was unfit; no record and no
    // refusal means the archive did not store it.
    struct FileAddition
    {
        std::optional<ItemRecord> record;
        QString refusalTitle;
        QString refusal;
    };

    // A text item to add: its name and content, without a picture.
    struct NewText
    {
        QString name;
        QString content;
    };

    static const qint64 maxFileSize;

    // Opens the archive at path with key; an archive that is missing or does not open with the
    // key gives a store on which every operation fails.
    ItemStore(const QString &path, const ArchiveKey &key);
    ~ItemStore();
    ItemStore(const ItemStore &) = delete;
    ItemStore &operator=(const ItemStore &) = delete;

    // True when the archive file now at the path is open. A file renamed over the one that was
    // opened (an upload, a restored version) is opened in its place, so that nothing is read
    // from or written to a replaced file; the connection to a file that is gone is closed.
    bool isOpen() const;
    // Lets go of the file until the next operation, as before it is removed.
    void close();
    QString path() const { return m_path; }
    // The one observer of the store's changes, for whoever lists its archive.
    void setCommitObserver(const CommitObserver &observer);

    // Every item in id order, read whole before returning.
    QList<ItemRecord> items() const;
    std::optional<ItemRecord> record(int itemId) const;
    // Every item of the kind with its content as text, in id order, read in one query.
    QList<std::pair<ItemRecord, QString>> textsOfKind(ItemKind kind) const;
    // A password entry's record and its password alone. Whoever reads it zeroes the password
    // (MemoryWipe) once done with it.
    struct EntryPassword
    {
        ItemRecord record;
        QString password;
    };
    // Every password entry with its password alone, in id order, read in one query. No
    // description is kept: each content read is zeroed as soon as its password is out of it.
    QList<EntryPassword> entryPasswords() const;
    // The contents of the items with these ids as text, by id; an id without content is left
    // out. Read through the contents' index alone, so the item rows are not read at all.
    QHash<int, QString> textsOf(const QVector<int> &itemIds) const;
    // The item's content as text; null when there is no such item.
    QString text(int itemId) const;
    // The item's content as stored; null when there is no such item, empty (not null) for an
    // empty stored value.
    QByteArray contentBytes(int itemId) const;
    // False when nothing complete was written: no content row, the target is a link, or it could
    // not be written. The user's file is replaced only once the new content is complete.
    bool exportContent(int itemId, const QString &targetFile) const;
    // Exports the item into the run's export folder under the last component of fileName; the
    // exported file's path, or empty when nothing was exported.
    QString exportToFolder(int itemId, const QString &fileName, ExportFolder &folder) const;
    // Nothing when the archive file is missing.
    std::optional<Summary> summary() const;
    // Reads what the archive says about itself into record, as the vault lists it; false for a
    // file that is no whole archive under the key.
    bool readArchiveRecord(ArchiveRecord &record) const;

    std::optional<ItemRecord> addText(const QString &content, const QString &name,
                                      const QString &image);
    // Told after each text added with how many are in; false from it adds none.
    using AddProgress = std::function<bool(qint64 done, qint64 total)>;
    // Adds every text in one transaction: all of them, or (false) none.
    bool addTexts(const QList<NewText> &texts, const AddProgress &progress = {});
    // Adds the file at filePath as an item named after it, of the kind its suffix gives;
    // withThumbnail stores a picture's thumbnail with it. Refused: a file over maxFileSize,
    // anything that is not a readable plain file, and a file that turns out to hold more or
    // less than the size it reports.
    FileAddition addFile(const QString &filePath, bool withThumbnail);

    // Each change below is one transaction that also touches the archive's and the item's
    // times; it returns the record as stored afterwards, or nothing when the change was not
    // committed (no such item, or SQLite refused it), in which case nothing changed.
    std::optional<ItemRecord> rename(int itemId, const QString &name);
    std::optional<ItemRecord> setImage(int itemId, const QString &image);
    std::optional<ItemRecord> updateText(int itemId, const QString &text);
    // A password entry's name, picture text and content: all or nothing.
    std::optional<ItemRecord> rewriteEntry(int itemId, const QString &name, const QString &image,
                                           const QString &content);
    // True when neither row of the item is left, also when there was no such item.
    bool remove(int itemId);
    // True only when the compaction went through.
    bool vacuum();
    bool setArchiveName(const QString &name);

private:
    using Change = std::function<bool(SqliteWrapper &)>;
    bool commitChange(const Change &change);
    std::optional<ItemRecord> committedRecord(int itemId, const Change &change);
    std::optional<ItemRecord> setColumn(int itemId, const QString &column, const QString &value);
    std::optional<ItemRecord> finishAdd(SqliteWrapper &wrapper, int itemId);
    QList<ItemRecord> recordsOf(const QList<int> &itemIds) const;
    void report(Committed committed) const;
    bool insertFileContent(SqliteWrapper &wrapper, int itemId, SourceFile &source);
    bool copyContent(int itemId, QIODevice &target, const std::function<bool()> &openTarget) const;

    struct FileIdentity
    {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FileIdentity &other) const;
    };
    static std::optional<FileIdentity> identityOf(const QString &path);
    bool endsOnPageBoundary(SqliteWrapper &wrapper) const;

    QString m_path;
    ArchiveKey m_key;
    // The connection follows the file at the path, so even a const operation may reopen it.
    mutable std::unique_ptr<SqliteDatabase> m_database;
    // The file the connection was opened on; none while it is closed.
    mutable std::optional<FileIdentity> m_opened;
    CommitObserver m_observer;
};

#endif // ITEMSTORE_H
