// Item operations on real archive files in the vault folder beside the test executable.

#include "AddedItem.h"
#include "ArchiveFileName.h"
#include "ArchiveFormat.h"
#include "BombPicture.h"
#include "BoundedImage.h"
#include "DesktopFiles.h"
#include "ExportFolder.h"
#include "HeldFile.h"
#include "ItemStore.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StorageFolders.h"
#include "TestFolders.h"
#include "TimeText.h"
#include "UrlRecorder.h"
#include "UserPrompt.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <cstdio>
#include <functional>
#include <memory>
#include <sys/stat.h>

// Lets an ItemKind travel through a QVariant, which QTest::addColumn and QFETCH need for the
// file-adding tests.
Q_DECLARE_METATYPE(ItemKind)

namespace {
// The key init creates every test archive with. Tests that need a refused open pass the text
// "wrong" instead.
const QString archiveKey = QStringLiteral("Tx4hW");
// The interrupted-add test starts this same executable with the option, and main compares argv[1]
// with it to take the child's path.
const char *const addFileChildOption = "--add-file-in-child";

// Answers file dialogs from a queue ("" cancels) and records every request.
struct PromptLog
{
    // In order of arrival, so a test can tell the file dialog (index 0) from an error message that
    // follows it (index 1).
    QList<UserPrompt::Request> requests;
    // Taken from the front, one for each open-file request. Once the list is empty, a further
    // dialog is answered as cancelled instead of getting a stale path.
    QStringList chosenFiles;

    // The responder keeps a pointer to this object, so the log has to stay at its address until
    // another responder is set. TestItemStore keeps it as a member, and cleanup() removes the
    // responder.
    void install()
    {
        UserPrompt::setResponder([this](const UserPrompt::Request &request) {
            requests.append(request);
            // Only open-file requests use up an answer. A message box gets the empty string below
            // and leaves the queue as it was.
            if (request.kind == UserPrompt::OpenFile)
                return chosenFiles.isEmpty() ? QString() : chosenFiles.takeFirst();
            return QString();
        });
    }
};

// First row of a query on an archive; empty when it gives none.
QVariantList queryRow(const QString &archive, const QString &sql)
{
    // Opens a connection of its own, separate from that of the store under test, so the row shows
    // what was committed to the file and not a store's pending state. Declared before the wrapper
    // that points to it, so that it is destroyed after it.
    SqliteDatabase database;
    QVariantList row;
    if (!database.open(archive, archiveKey))
        return row;
    SqliteWrapper wrapper(&database);
    if (wrapper.execute(sql) && wrapper.next()) {
        // Values keep the order of the select's columns, and tests compare or index them by
        // position.
        for (int i = 0; i < wrapper.columnNames().size(); ++i)
            row.append(wrapper.value(i));
    }
    return row;
}

QVariant queryValue(const QString &archive, const QString &sql)
{
    // QList::value returns an invalid QVariant for a missing index, so an empty row needs no check
    // here.
    return queryRow(archive, sql).value(0);
}

// For changes the store itself would not make, such as old times, triggers or a different storage
// type. A failed QVERIFY returns from this helper only: the test is marked as failed, but its
// function carries on with the next line.
void runSql(const QString &archive, const QString &sql)
{
    SqliteDatabase database;
    QVERIFY(database.open(archive, archiveKey));
    SqliteWrapper wrapper(&database);
    QVERIFY(wrapper.execute(sql));
    wrapper.next();
}

bool isRecent(const QVariant &timeText)
{
    const QDateTime time = TimeText::timeOf(timeText.toString());
    // The difference is taken without its sign, and five seconds leave room for a slow run. A time
    // set by ageTimes is years away and fails.
    return qAbs(time.secsTo(QDateTime::currentDateTime())) <= 5;
}

QString archiveTime(const QString &archive)
{
    return queryValue(archive, QStringLiteral("select lastTime from archivesInfo")).toString();
}

// Puts the archive's and every item's time far back, so that an update is visible.
void ageTimes(const QString &archive)
{
    // No where clause, so every row is changed. Tests call this after their setup and before the
    // operation they check, because setup done a moment ago could leave times that pass isRecent
    // by themselves.
    runSql(archive, QStringLiteral("update archivesInfo set lastTime='2011-02-03 04:05:06'"));
    runSql(archive, QStringLiteral("update ItemLists set LastTime='2011-02-03 04:05:06'"));
}

// The bytes are the same on every run but follow no simple repeating pattern, so a block that is
// lost, doubled or written at the wrong offset changes the hash of the copy. A size of 0 gives an
// empty array.
QByteArray patternBytes(qint64 size)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    // An xorshift state must not be zero: shifts and XORs of zero give zero, and every byte would
    // be the same.
    quint32 state = 2463534242u;
    for (qint64 i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Keeps the low eight bits of the 32-bit state. The loop sets each index once, which is
        // why the array could be left uninitialized.
        bytes[int(i)] = char(state);
    }
    return bytes;
}

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    // The empty result for an unreadable file cannot equal the hash of a readable one, which is 32
    // bytes long even for an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Given the device, the hash reads it piece by piece, so the whole file need not be in memory.
    hash.addData(&file);
    return hash.result();
}

int modeBits(const QString &path)
{
    struct stat status;
    // lstat describes a link itself and does not follow it to its target. The mask keeps the nine
    // permission bits, as in 0600, and drops the file type. The -1 for a path that cannot be
    // examined matches no mode.
    return lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 0777)
                                                                    : -1;
}

// Bytes a process has read through read() calls so far (0 when unknown).
qint64 bytesReadBy(qint64 pid)
{
    // Linux keeps these counters for each process. If the file cannot be opened, for example
    // because the process has ended, the 0 makes the caller's polling loop go on to its other
    // conditions.
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = io.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // rchar counts the bytes handed over by read calls even when no disk was touched, so
        // reading a sparse file counts in full. From "rchar: 5000", mid(6) leaves " 5000", and
        // trimming gives 5000.
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return 0;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty array as an empty file, so tests compare
    // with content that is not empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The child side of the interrupted-add test: adds one file and exits with the result.
int addFileInChild(const QString &archive, const QString &file)
{
    // Answers each request with the path, so the file dialog is settled without a window. The path
    // is captured by value and does not depend on this function's arguments staying alive.
    UserPrompt::setResponder([file](const UserPrompt::Request &) { return file; });
    ItemStore target(archive, archiveKey);
    // A positive id means the item was stored and becomes exit code 0; both negative results
    // become 1. The parent test kills the child before it gets this far.
    return DesktopFiles::addFileItem(nullptr, target, ItemKind::OtherFile) > 0 ? 0 : 1;
}
} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each of them and
// around each data row. A slot whose name ends in _data supplies the rows for the slot named
// without that ending. Each run therefore starts with a new archive holding no items, which is why
// tests can expect the first item to get id 1.
class TestItemStore : public QObject
{
    Q_OBJECT

private:
    // Path of the current test's archive, set by init(). It has no usable value yet while a _data
    // slot runs.
    QString archive;
    // Holds the files a test adds and the copies it exports. QTemporaryDir deletes its folder when
    // destroyed, so replacing the pointer gives each test an empty one.
    std::unique_ptr<QTemporaryDir> sources;
    PromptLog prompts;
    // One folder object for the whole run, built together with the test object and so before
    // initTestCase().
    ExportFolder exports{StorageFolders::exportRoot()};

    QString writeSource(const QString &name, const QByteArray &bytes);
    QString sparseSource(const QString &name, qint64 size);
    QString pngSource(const QString &name, int width, int height);
    int addFile(const QString &file, ItemKind addKind);

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addTextItemStoresRowsAndContent_data();
    void addTextItemStoresRowsAndContent();
    void textsOfTheIdsAsked();
    void storedTextsAreNeverNull_data();
    void storedTextsAreNeverNull();
    void addTextItemFailsWithoutUsableArchive();
    void addTextItemRefusedCommitStoresNothing();
    void readOperationsOnMissingItemOrArchive();
    void entryPasswordsGiveThePasswordAlone();
    void readArchiveSummaryCountsItems();
    void keptStoreFollowsItsFile_data();
    void keptStoreFollowsItsFile();
    void updateItemText_data();
    void updateItemText();
    void renameAndPictureKeepKind();
    void setArchiveNameRoundTripsQuotes();
    void deleteItem_data();
    void deleteItem();
    void vacuumArchiveTouchesAndKeepsItems();
    void refusedWritesReportFailure_data();
    void refusedWritesReportFailure();
    void refusedAddOnUsedStoreReportsNothing();
    void updatesOfMissingItemsReportFailure();
    void vacuumOfBusyArchiveReportsFailure();

    void addFileItemCancelOrMissingFile_data();
    void addFileItemCancelOrMissingFile();
    void addFileItemKindAndPicture_data();
    void addFileItemKindAndPicture();
    void addFileItemSizeLimit_data();
    void addFileItemSizeLimit();
    void addFileItemRoundTrip_data();
    void addFileItemRoundTrip();
    void addFileItemWrongKeyStoresNothing();
    void addFileItemInterruptedLeavesArchiveIntact();

    void exportItemContentWritesTextAsUtf8();
    void exportItemContentFailures();
    void exportItemContentRefusesALink_data();
    void exportItemContentRefusesALink();
    void openItemExternallyWritesPrivateFile();
    void openItemExternallyWithoutProgramSaysSo();
    void openItemExternallyReplacesExistingEntry_data();
    void openItemExternallyReplacesExistingEntry();
    void thumbnailBase64_data();
    void thumbnailBase64();
};

QString TestItemStore::writeSource(const QString &name, const QByteArray &bytes)
{
    // An existing file of that name is emptied first. The file object closes on return, so the
    // bytes are flushed before the caller uses the path. A failed open or a short write gives an
    // empty string.
    const QString path = sources->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Sparse files give the size without the time of writing it.
QString TestItemStore::sparseSource(const QString &name, qint64 size)
{
    const QString path = sources->filePath(name);
    QFile file(path);
    // Growing a new file by resize leaves a hole that reads back as zeros, so a 100 MiB source
    // takes almost no time or disk space.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        return QString();
    return path;
}

QString TestItemStore::pngSource(const QString &name, int width, int height)
{
    // One flat colour is enough, since the tests look only at the thumbnail's width and height.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = sources->filePath(name);
    return image.save(path, "PNG") ? path : QString();
}

int TestItemStore::addFile(const QString &file, ItemKind addKind)
{
    // Replaces whatever was left in the queue, so exactly one dialog gets this answer. An empty
    // file name acts as a cancelled dialog. The result is the new item's id, -2 when the dialog is
    // cancelled or the file is missing or too large, and -1 when the archive cannot be opened with
    // the key.
    prompts.chosenFiles = QStringList{file};
    ItemStore target(archive, archiveKey);
    return DesktopFiles::addFileItem(nullptr, target, addKind);
}

void TestItemStore::initTestCase()
{
    // Clears what an earlier run may have left behind; later tests rely on cleanup() doing the
    // same after each of them.
    TestFolders::resetVaultAndTemp();
}

void TestItemStore::init()
{
    // mkpath also succeeds when the folder is already there, so it does not matter whether the
    // last reset removed it. If a check in init() fails, Qt Test does not run the test function.
    QVERIFY(QDir().mkpath(StorageFolders::vaultFolder()));
    archive = StorageFolders::vaultFolder() + QLatin1Char('/') + ArchiveFileName::fresh();
    // refusedWritesReportFailure expects to find this archive name unchanged, so the two places
    // must agree.
    QVERIFY(ArchiveFormat::create(archive, archiveKey, QStringLiteral("测试"),
                                  QStringLiteral("document")));
    sources = std::make_unique<QTemporaryDir>();
    QVERIFY(sources->isValid());
    // Assigns into the same member, which empties both lists without moving the object the
    // responder points to.
    prompts = PromptLog();
    prompts.install();
}

void TestItemStore::cleanup()
{
    // Taken out first, so that no later request can reach the log's lambda between tests.
    UserPrompt::setResponder(nullptr);
    sources.reset();
    TestFolders::resetVaultAndTemp();
}

void TestItemStore::addTextItemStoresRowsAndContent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("image");
    // The expected number of the item's kind, which follows from the name's suffix alone: 1 for
    // .pass, 2 for .txt and .xml, 6 when there is no suffix.
    QTest::addColumn<int>("type");

    QTest::newRow("password entry") << "网银.pass"
                                    << "user\npassword"
                                    << "iVBORw0K" << 1;
    // Three characters take nine bytes in UTF-8 but three UTF-16 units, and the stored size must
    // be 3.
    QTest::newRow("CJK text, size in UTF-16 units") << "笔记.txt"
                                                    << "三个字"
                                                    << "" << 2;
    // U+1F600 needs a surrogate pair, so with the x the size is 2 + 1 = 3. The upper-case suffix
    // must still be recognised as text.
    QTest::newRow("astral characters count twice") << "emoji.TXT"
                                                   << "\U0001F600x"
                                                   << "" << 2;
    // Any of these values would end an SQL string early if it were pasted into a statement
    // unescaped, the picture text included.
    QTest::newRow("quotes in name and text") << "it's \"mine\".xml"
                                             << "don't ' drop ''quotes''"
                                             << "'" << 2;
    QTest::newRow("no suffix") << "plain"
                               << "x"
                               << "" << 6;
    // An empty text is still an item: it gets its listing, a size of 0 and a content row.
    QTest::newRow("empty text") << "empty.txt"
                                << ""
                                << "" << 2;
}

// Only the ids asked for, more of them than one statement takes; an id without an item is
// left out.
void TestItemStore::textsOfTheIdsAsked()
{
    ItemStore store(archive, archiveKey);
    QList<ItemStore::NewText> texts;
    // Each text carries its own number, so a text returned under the wrong id is noticed. In a new
    // archive the ids run from 1 to 1200 in the order of the list.
    for (int i = 1; i <= 1200; ++i)
        texts.append({QStringLiteral("note %1.txt").arg(i), QStringLiteral("text %1").arg(i)});
    QVERIFY(store.addTexts(texts));
    QVector<int> asked;
    // Every second id from 2 to 1200 makes 600, and 5000, which no item has, makes 601 ids asked
    // for.
    for (int itemId = 2; itemId <= 1200; itemId += 2)
        asked.append(itemId);
    asked.append(5000);

    const QHash<int, QString> read = store.textsOf(asked);

    // 600 and not 601: the unknown id gets no entry at all, not one with an empty text.
    QCOMPARE(read.size(), 600);
    for (int itemId = 2; itemId <= 1200; itemId += 2)
        QCOMPARE(read.value(itemId), QStringLiteral("text %1").arg(itemId));
    QVERIFY(!read.contains(1));
    QVERIFY(!read.contains(5000));
    // Asking for nothing must give nothing, not every text in the archive.
    QVERIFY(store.textsOf({}).isEmpty());
}

void TestItemStore::addTextItemStoresRowsAndContent()
{
    QFETCH(QString, name);
    QFETCH(QString, content);
    QFETCH(QString, image);
    QFETCH(int, type);
    // Makes the archive's time old, so the last check of this test can only pass if the add
    // renewed it.
    ageTimes(archive);

    ItemStore store(archive, archiveKey);
    const std::optional<ItemRecord> added = store.addText(content, name, image);
    QVERIFY(added);
    const int itemId = added->itemId();
    QCOMPARE(itemId, 1);

    // The add returns the record as stored.
    const ItemRecord record = store.record(itemId).value_or(ItemRecord());
    // An absent record was replaced by a default one above, so this comparison reports the failure
    // instead of the test reading an empty optional.
    QCOMPARE(record.itemId(), itemId);
    QCOMPARE(added->name(), record.name());
    QCOMPARE(added->type(), record.type());
    QCOMPARE(added->image(), record.image());
    QCOMPARE(added->size(), record.size());
    QCOMPARE(added->lastTime(), record.lastTime());
    QCOMPARE(store.items().size(), 1);
    QCOMPARE(record.name(), name);
    QCOMPARE(kindNumber(record.type()), type);
    QCOMPARE(record.image(), image);
    QCOMPARE(record.size(), qint64(content.size()));
    QVERIFY(isRecent(record.lastTime().toString(TimeText::pattern)));
    // Read through a second store with its own connection, which shows the content reached the
    // file and not only the first store's memory.
    QCOMPARE(ItemStore(archive, archiveKey).text(itemId), content);

    // With select * the checks below depend on the column order of ItemLists. A new item has -1 at
    // position 1, the same value at positions 2 and 3, 0 at position 7 and an empty text at
    // position 9.
    const QVariantList row = queryRow(archive, QStringLiteral("select * from ItemLists"));
    QCOMPARE(row.value(1).toInt(), -1);
    QCOMPARE(row.value(2), row.value(3));
    QCOMPARE(row.value(7).toInt(), 0);
    QCOMPARE(row.value(9).toString(), QString());
    // typeof makes sure the content was stored as text. A file added through the dialog is stored
    // as a blob instead, as addFileItemKindAndPicture checks.
    QCOMPARE(queryRow(archive, QStringLiteral("select ItemIndex,typeof(Item),Remark from "
                                              "ItemContents where ItemID=1")),
             (QVariantList{1, QStringLiteral("text"), QString()}));
    QVERIFY(isRecent(archiveTime(archive)));
}

void TestItemStore::storedTextsAreNeverNull_data()
{
    // Names the branch the test takes to create its one item. The last row matches none of the
    // compared names and falls to the final else.
    QTest::addColumn<QString>("how");
    QTest::newRow("text item without picture") << "text";
    QTest::newRow("file of another kind") << "other file";
    QTest::newRow("picture file that does not decode") << "broken picture";
    QTest::newRow("picture taken away") << "picture cleared";
}

// The phone reads '' where no picture or remark is stored; NULL is not in the format. Every
// time text is in ASCII digits, whatever the locale.
void TestItemStore::storedTextsAreNeverNull()
{
    QFETCH(QString, how);
    int itemId = -1;
    if (how == QLatin1String("text")) {
        // Content and picture are both null QStrings here, the case in which a careless bind would
        // store NULL.
        itemId = addedItemId(
            ItemStore(archive, archiveKey).addText(QString(), QStringLiteral("a.txt"), QString()));
    } else if (how == QLatin1String("other file")) {
        itemId = addFile(writeSource(QStringLiteral("data.bin"), "abc"), ItemKind::OtherFile);
    } else if (how == QLatin1String("broken picture")) {
        // The suffix says picture but the bytes cannot be decoded, so no thumbnail exists to be
        // stored.
        itemId =
            addFile(writeSource(QStringLiteral("broken.png"), "not a picture"), ItemKind::Image);
    } else {
        itemId = addedItemId(
            ItemStore(archive, archiveKey)
                .addText(QStringLiteral("x"), QStringLiteral("b.txt"), QStringLiteral("iVBORw0K")));
        // Clears the picture with a null QString, so the update has to write an empty text just as
        // the insert does.
        QVERIFY(ItemStore(archive, archiveKey).setImage(itemId, QString()).has_value());
    }
    QVERIFY(itemId > 0);

    // typeof is asked for as well as the value, because a NULL read back and turned into a string
    // would look the same as an empty text.
    QCOMPARE(queryRow(archive, QStringLiteral("select typeof(ItemImage),ItemImage,typeof(Remark),"
                                              "typeof(ItemName) from ItemLists")),
             (QVariantList{"text", "", "text", "text"}));
    // Text items and file items differ in the type of their content, so the check only rules out
    // null.
    QVERIFY(queryValue(archive, QStringLiteral("select typeof(Item) from ItemContents")) !=
            QStringLiteral("null"));
    // The pattern carries its own quotes because it is put into the statement as an SQL string. It
    // matches a time such as 2011-02-03 04:05:06 and no digits of another script.
    const QString timeGlob = QStringLiteral(
        "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'");
    // QString::arg replaces both places marked %1 with the one pattern. A count of 1 means the
    // only item passed for both of its times.
    QCOMPARE(queryValue(archive, QStringLiteral("select count(*) from ItemLists where CreateTime "
                                                "glob %1 and LastTime glob %1")
                                     .arg(timeGlob))
                 .toInt(),
             1);
    QCOMPARE(queryValue(archive,
                        QStringLiteral("select count(*) from archivesInfo where lastTime glob %1")
                            .arg(timeGlob))
                 .toInt(),
             1);
}

void TestItemStore::addTextItemFailsWithoutUsableArchive()
{
    const QString missing = StorageFolders::vaultFolder() + QStringLiteral("/missing.dat");
    QCOMPARE(addedItemId(ItemStore(missing, archiveKey).addText("a", "a.txt", "")), -1);
    // By default SQLite creates a file that does not exist when asked to open it. A failed add
    // must not leave such a file in the vault.
    QVERIFY(!QFile::exists(missing));
    QCOMPARE(addedItemId(ItemStore(archive, QStringLiteral("wrong")).addText("a", "a.txt", "")),
             -1);
    QCOMPARE(queryValue(archive, QStringLiteral("select Count(*) from ItemLists")).toInt(), 0);
}

// A reader holding the file makes the commit fail after the busy timeout. Nothing may be
// stored and the add must not report an id.
void TestItemStore::addTextItemRefusedCommitStoresNothing()
{
    QCOMPARE(addedItemId(ItemStore(archive, archiveKey).addText("first", "first.txt", "")), 1);
    {
        // Lives in a block of its own, so its connection is closed before the counts below are
        // taken.
        SqliteDatabase reader;
        QVERIFY(reader.open(archive, archiveKey));
        SqliteWrapper readerQuery(&reader);
        QVERIFY(readerQuery.beginTransaction());
        QVERIFY(readerQuery.execute(QStringLiteral("select * from ItemLists")));
        // Stepping to a row inside the open transaction makes SQLite take a shared lock and keep
        // it. A writer can still prepare its changes, but it cannot get the exclusive lock that
        // the commit needs.
        QVERIFY(readerQuery.next());
        QCOMPARE(addedItemId(ItemStore(archive, archiveKey).addText("second", "second.txt", "")),
                 -1);
        readerQuery.rollbackTransaction();
    }
    QCOMPARE(queryValue(archive, QStringLiteral("select Count(*) from ItemLists")).toInt(), 1);
    // Both tables are counted, since an add writes to each and a half-stored item would show in
    // only one of them.
    QCOMPARE(queryValue(archive, QStringLiteral("select Count(*) from ItemContents")).toInt(), 1);
    // The id after 1 is 2, so the refused add used up none.
    QCOMPARE(addedItemId(ItemStore(archive, archiveKey).addText("third", "third.txt", "")), 2);
}

void TestItemStore::readOperationsOnMissingItemOrArchive()
{
    const ItemStore store(archive, archiveKey);
    QVERIFY(store.isOpen());
    QVERIFY(!store.record(42));
    // isNull is stricter than isEmpty: an empty but non-null text would fail here, so a caller can
    // tell that there is no such item.
    QVERIFY(store.text(42).isNull());
    QVERIFY(store.contentBytes(42).isNull());

    const QString missing = StorageFolders::vaultFolder() + QStringLiteral("/missing.dat");
    const ItemStore absent(missing, archiveKey);
    QVERIFY(!absent.isOpen());
    QVERIFY(!absent.record(1));
    QVERIFY(absent.text(1).isNull());
    QVERIFY(absent.items().isEmpty());
    // Checked after all the reads, since none of them may create the file by opening it.
    QVERIFY(!QFile::exists(missing));
}

// Only password entries, each with its password and never its description, whether its
// content is stored as text or as bytes.
void TestItemStore::entryPasswordsGiveThePasswordAlone()
{
    ItemStore store(archive, archiveKey);
    // The password is what stands between the two tags, here "first"; the account after the second
    // tag must not be returned.
    QVERIFY(store.addText("[pass]first[pass]账号：me", "one.pass", ""));
    // Has the tags but is not a password entry, because its name ends in .txt. It must be missing
    // from the result.
    QVERIFY(store.addText("[pass]second[pass]备注", "notes.txt", ""));
    QVERIFY(store.addText("[pass]密码二[pass]", "two.pass", ""));
    // A password entry without tags is still listed, with an empty password.
    QVERIFY(store.addText("no tag", "three.pass", ""));
    // The cast keeps the bytes and changes only the storage type, so the Chinese password has to
    // be decoded from a blob.
    runSql(archive, QStringLiteral("update ItemContents set Item=cast(Item as blob) where ItemID="
                                   "(select ItemID from ItemLists where ItemName='two.pass')"));
    QStringList found;
    for (const ItemStore::EntryPassword &entry : store.entryPasswords())
        found << entry.record.name() + "=" + entry.password;
    // The comparison also fixes the order: entries come back in the order in which they were
    // added.
    QCOMPARE(found, (QStringList{"one.pass=first", "two.pass=密码二", "three.pass="}));
}

void TestItemStore::readArchiveSummaryCountsItems()
{
    ItemStore(archive, archiveKey).addText("a", "a.txt", "");
    ItemStore(archive, archiveKey).addText("b", "b.txt", "");
    // The spaces around the time must be ignored when it is read.
    runSql(archive, QStringLiteral("update archivesInfo set lastTime=' 2012-03-04 05:06:07 '"));

    const std::optional<ItemStore::Summary> summary = ItemStore(archive, archiveKey).summary();
    QVERIFY(summary);
    QCOMPARE(summary->size, QFileInfo(archive).size());
    QCOMPARE(summary->lastTime, QDateTime(QDate(2012, 3, 4), QTime(5, 6, 7)));
    QCOMPARE(summary->itemCount, std::optional<int>(2));

    // Wrong key: the file's size and the fallback time, no count.
    const std::optional<ItemStore::Summary> locked =
        ItemStore(archive, QStringLiteral("wrong")).summary();
    // The size can be read without the key, so an archive that cannot be unlocked still has a
    // summary.
    QVERIFY(locked);
    QCOMPARE(locked->size, QFileInfo(archive).size());
    QCOMPARE(locked->lastTime, TimeText::fallbackTime());
    // No value rather than 0, so that a locked archive is not mistaken for an empty one.
    QVERIFY(!locked->itemCount);

    QVERIFY(!ItemStore(archive + QStringLiteral(".gone"), archiveKey).summary());
}

void TestItemStore::keptStoreFollowsItsFile_data()
{
    QTest::addColumn<QString>("change");
    // The names the store must list after the change. An empty list also means that a later add
    // has to fail.
    QTest::addColumn<QStringList>("listed");

    QTest::newRow("another archive renamed over it") << "replace" << QStringList{"new.txt"};
    QTest::newRow("removed") << "remove" << QStringList{};
    QTest::newRow("let go of") << "close" << QStringList{"old.txt"};
}

// A store kept open while its file is replaced (an upload, a restored version) or removed
// reads and writes the file now at its path, and holds the one it opened no longer.
void TestItemStore::keptStoreFollowsItsFile()
{
    QFETCH(QString, change);
    QFETCH(QStringList, listed);
    ItemStore store(archive, archiveKey);
    QVERIFY(store.addText(QStringLiteral("old"), QStringLiteral("old.txt"), QString()));
    // Taken while the store has the archive open, so the test can ask later whether this very file
    // is still held, even when another one has its path.
    const HeldFile opened(archive);
    QVERIFY(opened.isHeld());
    if (change == QLatin1String("replace")) {
        const QString other = archive + QStringLiteral(".new");
        QVERIFY(ArchiveFormat::create(other, archiveKey, QStringLiteral("新"),
                                      QStringLiteral("document")));
        QVERIFY(ItemStore(other, archiveKey)
                    .addText(QStringLiteral("new"), QStringLiteral("new.txt"), QString()));
        // std::rename replaces an existing target in one step, whereas QFile::rename refuses to
        // overwrite. The store used to fill the new archive was a temporary and is closed by now.
        QCOMPARE(std::rename(QFile::encodeName(other).constData(),
                             QFile::encodeName(archive).constData()),
                 0);
    } else if (change == QLatin1String("remove")) {
        // On a Unix system the open file lives on after its name is gone, so a store that kept
        // reading its old connection would still list old.txt.
        QVERIFY(QFile::remove(archive));
    } else {
        store.close();
        // close() must let go at once and not wait for the next operation.
        QVERIFY(!opened.isHeld());
    }

    QStringList names;
    // The first use of the store since the change, and so the moment it has to notice what is now
    // at its path.
    for (const ItemRecord &record : store.items())
        names << record.name();
    QCOMPARE(names, listed);
    // After close() the listing opened the same file again, so it is held once more. After a
    // replacement or a removal the old file must have been released.
    QCOMPARE(opened.isHeld(), change == QLatin1String("close"));
    const bool added =
        store.addText(QStringLiteral("more"), QStringLiteral("more.txt"), QString()).has_value();
    QCOMPARE(added, !listed.isEmpty());
    // Read by a new store from the path, so an add that went into the replaced file would be
    // noticed. The total is the one listed item plus the new one.
    if (added)
        QCOMPARE(ItemStore(archive, archiveKey).items().size(), listed.size() + 1);
}

void TestItemStore::updateItemText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qint64>("expectedSize");

    // Spaces and quotes count too: 4 + 1 + 1 + 1 + 5 + 1 + 4 = 17 units.
    QTest::newRow("new text sets size") << "it's a \"new\" text"
                                        << "it's a \"new\" text" << qint64(17);
    // The text itself becomes empty, but the listing keeps the 5 of the original "12345".
    QTest::newRow("empty text keeps size") << ""
                                           << "" << qint64(5);
}

void TestItemStore::updateItemText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(qint64, expectedSize);
    QCOMPARE(addedItemId(ItemStore(archive, archiveKey).addText("12345", "n.txt", "")), 1);
    // Has to come after the add, which sets current times of its own.
    ageTimes(archive);

    ItemStore store(archive, archiveKey);
    const std::optional<ItemRecord> updated = store.updateText(1, text);
    QVERIFY(updated);
    QCOMPARE(store.text(1), expected);
    // The record returned is the one stored, with the new size and time.
    QCOMPARE(updated->size(), expectedSize);
    QVERIFY(isRecent(updated->lastTime().toString(TimeText::pattern)));
    QCOMPARE(store.record(1)->size(), expectedSize);
    QCOMPARE(store.record(1)->lastTime(), updated->lastTime());
    QVERIFY(isRecent(archiveTime(archive)));
}

void TestItemStore::renameAndPictureKeepKind()
{
    QCOMPARE(addedItemId(ItemStore(archive, archiveKey).addText("abc", "a.txt", "")), 1);
    ageTimes(archive);
    ItemStore store(archive, archiveKey);
    // The new name has a quote in it and a picture's suffix. The kind is settled when an item is
    // added, so a rename must leave it as plain text.
    const std::optional<ItemRecord> renamed = store.rename(1, QStringLiteral("l'image.png"));
    QVERIFY(renamed);
    ItemRecord record = store.record(1).value_or(ItemRecord());
    QCOMPARE(renamed->name(), record.name());
    QCOMPARE(renamed->lastTime(), record.lastTime());
    QCOMPARE(record.name(), QStringLiteral("l'image.png"));
    QCOMPARE(record.type(), ItemKind::PlainText);
    QCOMPARE(record.size(), qint64(3));
    QVERIFY(isRecent(record.lastTime().toString(TimeText::pattern)));
    QVERIFY(isRecent(archiveTime(archive)));

    // Aged a second time, because the rename has just set both times to now and would hide a
    // picture update that sets none.
    ageTimes(archive);
    // Pasted into a statement, this value would close the string and start a second command. It
    // must come back character for character.
    record = store.setImage(1, QStringLiteral("'); drop table x; --")).value_or(ItemRecord());
    QCOMPARE(record.image(), QStringLiteral("'); drop table x; --"));
    QVERIFY(isRecent(record.lastTime().toString(TimeText::pattern)));
    QVERIFY(isRecent(archiveTime(archive)));
}

void TestItemStore::setArchiveNameRoundTripsQuotes()
{
    ageTimes(archive);
    // Single and double quotes both have a meaning in SQL, so the name tests each of them.
    QVERIFY(ItemStore(archive, archiveKey).setArchiveName(QStringLiteral("Tom's \"safe\"")));
    QCOMPARE(queryValue(archive, QStringLiteral("select archivesname from archivesInfo")),
             QVariant(QStringLiteral("Tom's \"safe\"")));
    QVERIFY(isRecent(archiveTime(archive)));
}

void TestItemStore::deleteItem_data()
{
    QTest::addColumn<int>("itemId");
    QTest::addColumn<int>("remaining");

    QTest::newRow("existing item") << 1 << 1;
    // Removing an id that does not exist counts as success and renews the archive's time like any
    // removal, while both items stay.
    QTest::newRow("missing id") << 99 << 2;
}

void TestItemStore::deleteItem()
{
    QFETCH(int, itemId);
    QFETCH(int, remaining);
    ItemStore(archive, archiveKey).addText("a", "a.txt", "");
    ItemStore(archive, archiveKey).addText("b", "b.txt", "");
    ageTimes(archive);

    QVERIFY(ItemStore(archive, archiveKey).remove(itemId));
    QCOMPARE(queryValue(archive, QStringLiteral("select Count(*) from ItemLists")).toInt(),
             remaining);
    // The content has to go together with the listing, or it would stay in the archive with
    // nothing pointing to it.
    QCOMPARE(queryValue(archive, QStringLiteral("select Count(*) from ItemContents")).toInt(),
             remaining);
    QVERIFY(isRecent(archiveTime(archive)));
    QVERIFY(!ItemStore(archive + QStringLiteral(".gone"), archiveKey).remove(2));
}

void TestItemStore::vacuumArchiveTouchesAndKeepsItems()
{
    // Large enough to fill many pages. Deleting it only marks them as free, and SQLite does not
    // shrink the file until it is compacted.
    ItemStore(archive, archiveKey).addText(QString(200000, QLatin1Char('x')), "a.txt", "");
    ItemStore(archive, archiveKey).addText("keep", "b.txt", "");
    ItemStore(archive, archiveKey).remove(1);
    // Measured after the removal, so that a smaller file can only be the work of the vacuum.
    const qint64 before = QFileInfo(archive).size();
    ageTimes(archive);

    QVERIFY(ItemStore(archive, archiveKey).vacuum());
    QVERIFY(QFileInfo(archive).size() < before);
    QVERIFY(isRecent(archiveTime(archive)));
    QCOMPARE(ItemStore(archive, archiveKey).text(2), QStringLiteral("keep"));
}

namespace {
using ItemWrite = std::function<bool(const QString &archive)>;
} // namespace
// The macro specialises a Qt template and has to stand at global scope, which is why the unnamed
// namespace is closed before it.
Q_DECLARE_METATYPE(ItemWrite)

// SQLite refusing the statement while it runs (here a trigger, as with a read-only or locked
// file) is a failure, and the archive stays as it was.
void TestItemStore::refusedWritesReportFailure_data()
{
    // The middle of a create trigger statement: when the trigger fires and on which table. The
    // test adds the beginning and the end.
    QTest::addColumn<QString>("refusal");
    // Takes the path as an argument because Qt Test builds the rows before init() has chosen this
    // test's archive.
    QTest::addColumn<ItemWrite>("write");

    QTest::newRow("archive name")
        << "before update on archivesInfo" << ItemWrite([](const QString &path) {
               return ItemStore(path, archiveKey).setArchiveName(QStringLiteral("new"));
           });
    QTest::newRow("item text")
        << "before update on ItemContents" << ItemWrite([](const QString &path) {
               return ItemStore(path, archiveKey).updateText(1, QStringLiteral("new")).has_value();
           });
    QTest::newRow("item name")
        << "before update on ItemLists" << ItemWrite([](const QString &path) {
               return ItemStore(path, archiveKey).rename(1, QStringLiteral("new.txt")).has_value();
           });
    QTest::newRow("item picture")
        << "before update on ItemLists" << ItemWrite([](const QString &path) {
               return ItemStore(path, archiveKey).setImage(1, QStringLiteral("new")).has_value();
           });
    // The entry's name and picture are in one table and its content in another. When the second
    // update is refused, the first has to be undone, so the old name must still be there.
    QTest::newRow("entry rewrite, content refused after the name")
        << "before update on ItemContents" << ItemWrite([](const QString &path) {
               return ItemStore(path, archiveKey)
                   .rewriteEntry(1, QStringLiteral("new.pass"), QStringLiteral("new"),
                                 QStringLiteral("new"))
                   .has_value();
           });
    // A removal touches two tables, so this row and the next refuse one of them each. In both
    // cases nothing may be gone.
    QTest::newRow("delete content")
        << "before delete on ItemContents"
        << ItemWrite([](const QString &path) { return ItemStore(path, archiveKey).remove(1); });
    QTest::newRow("delete listing")
        << "before delete on ItemLists"
        << ItemWrite([](const QString &path) { return ItemStore(path, archiveKey).remove(1); });
}

void TestItemStore::refusedWritesReportFailure()
{
    QFETCH(QString, refusal);
    QFETCH(ItemWrite, write);
    // Must come before the trigger is made. The item provides the name, picture and text that the
    // checks at the end expect unchanged.
    QCOMPARE(addedItemId(ItemStore(archive, archiveKey).addText("old", "old.txt", "pic")), 1);
    // For the item name this gives "create trigger refuse before update on ItemLists begin select
    // raise(abort, 'refused'); end".
    runSql(archive, QStringLiteral("create trigger refuse ") + refusal +
                        QStringLiteral(" begin select raise(abort, 'refused'); end"));
    // Joins name and picture into one value, "old.txt" and "pic" giving "old.txtpic", so one
    // comparison covers both.
    const QString listing = QStringLiteral("select ItemName || ItemImage from ItemLists");

    QVERIFY(!write(archive));
    QCOMPARE(queryValue(archive, QStringLiteral("select archivesname from archivesInfo")),
             QVariant(QStringLiteral("测试")));
    QCOMPARE(queryValue(archive, listing).toString(), QStringLiteral("old.txtpic"));
    QCOMPARE(ItemStore(archive, archiveKey).text(1), QStringLiteral("old"));
}

// One store serves many operations on its one connection; an add it cannot store reports
// nothing, not the id of an earlier add on the same connection.
void TestItemStore::refusedAddOnUsedStoreReportsNothing()
{
    ItemStore store(archive, archiveKey);
    QCOMPARE(addedItemId(store.addText("first", "first.txt", "")), 1);
    // Made through another connection while the store stays open, so the store meets the refusal
    // on the connection that has already stored an item.
    runSql(archive, QStringLiteral("create trigger refuse before insert on ItemLists"
                                   " begin select raise(abort, 'refused'); end"));
    // After a refused insert, SQLite's last inserted row id on this connection is still 1. The
    // store must go by the failure and not by that number.
    QVERIFY(!store.addText("second", "second.txt", ""));
    QVERIFY(!store.addFile(writeSource(QStringLiteral("data.bin"), "abc"), false).record);
    QCOMPARE(store.items().size(), 1);
    QCOMPARE(store.text(1), QStringLiteral("first"));
}

void TestItemStore::updatesOfMissingItemsReportFailure()
{
    // An SQL update that matches no row is not an error to SQLite, so the store has to find out
    // for itself that item 7 does not exist.
    QVERIFY(!ItemStore(archive, archiveKey).updateText(7, QStringLiteral("x")).has_value());
    QVERIFY(!ItemStore(archive, archiveKey).rename(7, QStringLiteral("x.txt")).has_value());
    QVERIFY(!ItemStore(archive, archiveKey).setImage(7, QStringLiteral("x")).has_value());
    const QString gone = archive + QStringLiteral(".gone");
    QVERIFY(!ItemStore(gone, archiveKey).setArchiveName(QStringLiteral("x")));
    QVERIFY(!ItemStore(gone, archiveKey).vacuum());
    QVERIFY(!ItemStore(archive, QStringLiteral("wrong")).setArchiveName(QStringLiteral("x")));
}

// Another connection still reading keeps the compaction from replacing the file.
void TestItemStore::vacuumOfBusyArchiveReportsFailure()
{
    ItemStore(archive, archiveKey).addText("a", "a.txt", "");
    ItemStore(archive, archiveKey).addText("b", "b.txt", "");
    SqliteDatabase reader;
    QVERIFY(reader.open(archive, archiveKey));
    SqliteWrapper reading(&reader);
    // The query stands on its first row and has not finished, so the reader keeps its shared lock
    // while the vacuum is tried.
    QVERIFY(reading.execute(QStringLiteral("select ItemID from ItemLists")) && reading.next());

    QVERIFY(!ItemStore(archive, archiveKey).vacuum());
    // The refused vacuum must leave the archive readable with its items in place.
    QCOMPARE(ItemStore(archive, archiveKey).text(2), QStringLiteral("b"));
}

void TestItemStore::addFileItemCancelOrMissingFile_data()
{
    QTest::addColumn<ItemKind>("addKind");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("filter");

    // A photo and any other file differ in the filter their dialog offers, and the test compares
    // the whole text.
    const QString pictures = QStringLiteral("图片文件 (*.jpg *.jpeg *.png *.bmp *.gif *.tiff)");
    QTest::newRow("picture dialog cancelled") << ItemKind::Image << "" << pictures;
    QTest::newRow("file dialog cancelled")
        << ItemKind::OtherFile << "" << QStringLiteral("所有文件 (*)");
    // The dialog returns a path, but nothing is there by the time the file is to be read. The
    // result is the same as for a cancel.
    QTest::newRow("file vanished")
        << ItemKind::OtherFile << "/nonexistent/file.bin" << QStringLiteral("所有文件 (*)");
}

void TestItemStore::addFileItemCancelOrMissingFile()
{
    QFETCH(ItemKind, addKind);
    QFETCH(QString, answer);
    QFETCH(QString, filter);

    QCOMPARE(addFile(answer, addKind), -2);
    // Exactly one request, the dialog itself: neither a cancel nor a vanished file may bring up an
    // error message.
    QCOMPARE(prompts.requests.size(), 1);
    QCOMPARE(prompts.requests[0].kind, UserPrompt::OpenFile);
    QCOMPARE(prompts.requests[0].title, QStringLiteral("打开文件..."));
    QCOMPARE(prompts.requests[0].text, filter);
    QCOMPARE(queryValue(archive, QStringLiteral("select Count(*) from ItemLists")).toInt(), 0);
}

void TestItemStore::addFileItemKindAndPicture_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<ItemKind>("addKind");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("hasPicture");

    // The kind number comes from the suffix, so it is 3 in this row and the next. A thumbnail is
    // stored only when the file is added as a photo.
    QTest::newRow("picture as photo") << "wide.png" << ItemKind::Image << 3 << true;
    QTest::newRow("picture as file") << "wide.png" << ItemKind::OtherFile << 3 << false;
    QTest::newRow("upper-case document suffix")
        << "report.DOCX" << ItemKind::OtherFile << 4 << false;
    // Has a picture's suffix but text inside: the item is still stored as a picture, only without
    // a thumbnail.
    QTest::newRow("non-picture as photo") << "data.jpg" << ItemKind::Image << 3 << false;
}

void TestItemStore::addFileItemKindAndPicture()
{
    QFETCH(QString, fileName);
    QFETCH(ItemKind, addKind);
    QFETCH(int, type);
    QFETCH(bool, hasPicture);
    // Only wide.png gets real picture data. The other names are given plain text, whatever their
    // suffix promises.
    const QString file = fileName == QLatin1String("wide.png")
                             ? pngSource(fileName, 300, 150)
                             : writeSource(fileName, "not a picture");
    ageTimes(archive);

    const int itemId = addFile(file, addKind);
    QCOMPARE(itemId, 1);
    QVERIFY(prompts.requests.size() == 1);
    ItemRecord record = ItemStore(archive, archiveKey).record(itemId).value_or(ItemRecord());
    QCOMPARE(record.name(), fileName);
    QCOMPARE(kindNumber(record.type()), type);
    QCOMPARE(record.size(), QFileInfo(file).size());
    QCOMPARE(!record.image().isEmpty(), hasPicture);
    if (hasPicture) {
        const QImage thumbnail =
            QImage::fromData(QByteArray::fromBase64(record.image().toLatin1()), "PNG");
        // The 300 by 150 picture is scaled so that its longer side is 64, and the height follows
        // as 64 * 150 / 300 = 32.
        QCOMPARE(thumbnail.size(), QSize(64, 32));
    }
    QCOMPARE(queryValue(archive, QStringLiteral("select typeof(Item) from ItemContents")),
             QVariant(QStringLiteral("blob")));
    QVERIFY(isRecent(archiveTime(archive)));
}

void TestItemStore::addFileItemSizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("result");

    // 100 * 1024 * 1024 = 104857600. The limit itself is still allowed, and one byte more is
    // refused.
    QTest::newRow("exactly 100 MiB") << qint64(104857600) << 1;
    QTest::newRow("one byte more") << qint64(104857601) << -2;
}

void TestItemStore::addFileItemSizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(int, result);
    const QString file = sparseSource(QStringLiteral("big.bin"), size);
    QVERIFY(!file.isEmpty());

    QCOMPARE(addFile(file, ItemKind::OtherFile), result);
    if (result > 0) {
        QCOMPARE(prompts.requests.size(), 1);
        // The join has no condition, but each table holds a single row, so exactly one pair comes
        // back. The listed size and the real length of the content must both equal the file's.
        QCOMPARE(queryRow(archive, QStringLiteral("select l.ItemSize,length(c.Item) from "
                                                  "ItemLists l, ItemContents c")),
                 (QVariantList{size, size}));
    } else {
        // The file dialog and then the error message. Unlike a vanished file, one that is too
        // large is explained to the user.
        QCOMPARE(prompts.requests.size(), 2);
        QCOMPARE(prompts.requests[1].kind, UserPrompt::Critical);
        QCOMPARE(prompts.requests[1].title, QStringLiteral("文件"));
        QCOMPARE(prompts.requests[1].text, QStringLiteral("文件太大，无法添加到保险箱"));
        QCOMPARE(queryValue(archive, QStringLiteral("select Count(*) from ItemLists")).toInt(), 0);
    }
}

void TestItemStore::addFileItemRoundTrip_data()
{
    QTest::addColumn<qint64>("size");

    // Nothing to stream, yet an item has to be created and exported as an empty file.
    QTest::newRow("empty file") << qint64(0);
    QTest::newRow("one byte") << qint64(1);
    QTest::newRow("just over 1 MiB") << qint64(1024 * 1024 + 1);
    // 9437184 + 4321 = 9441505 bytes, so copying in blocks of a whole number of KiB ends with a
    // partly filled block.
    QTest::newRow("9 MiB and an odd tail") << qint64(9 * 1024 * 1024 + 4321);
}

void TestItemStore::addFileItemRoundTrip()
{
    QFETCH(qint64, size);
    const QString file = writeSource(QStringLiteral("payload.bin"), patternBytes(size));
    QVERIFY(!file.isEmpty());
    // Gives the archive an earlier item, whose text shows at the end whether writing the file
    // damaged its surroundings.
    QCOMPARE(addedItemId(ItemStore(archive, archiveKey).addText("before", "before.txt", "")), 1);

    const int itemId = addFile(file, ItemKind::OtherFile);
    QCOMPARE(itemId, 2);
    const QString copy = sources->filePath(QStringLiteral("copy.bin"));
    QVERIFY(ItemStore(archive, archiveKey).exportContent(itemId, copy));
    QCOMPARE(QFileInfo(copy).size(), size);
    QCOMPARE(fileHash(copy), fileHash(file));
    // The neighbour is untouched and the file is sound.
    QCOMPARE(ItemStore(archive, archiveKey).text(1), QStringLiteral("before"));
    // SQLite's own check of the whole file gives a single row reading "ok" when it finds no
    // damage.
    QCOMPARE(queryValue(archive, QStringLiteral("PRAGMA integrity_check")),
             QVariant(QStringLiteral("ok")));
}

void TestItemStore::addFileItemWrongKeyStoresNothing()
{
    const QString file = writeSource(QStringLiteral("a.bin"), "abc");
    prompts.chosenFiles = QStringList{file};
    ItemStore target(archive, QStringLiteral("wrong"));
    // The file was chosen and exists, so this is a failure of the archive and gives -1, not the -2
    // of a cancelled dialog.
    QCOMPARE(DesktopFiles::addFileItem(nullptr, target, ItemKind::OtherFile), -1);
    QCOMPARE(queryValue(archive, QStringLiteral("select Count(*) from ItemLists")).toInt(), 0);
}

// A process killed while it streams a large file into the archive leaves a hot journal;
// the next open rolls it back to exactly the earlier items.
void TestItemStore::addFileItemInterruptedLeavesArchiveIntact()
{
    QCOMPARE(addedItemId(ItemStore(archive, archiveKey).addText("one", "one.txt", "")), 1);
    QCOMPARE(addedItemId(ItemStore(archive, archiveKey).addText("two", "two.pass", "")), 2);
    // Compared again after the recovery, when the file must have shrunk back to exactly this size.
    const qint64 sizeBefore = QFileInfo(archive).size();
    // The largest file allowed keeps the child busy longest, which leaves the most time to stop it
    // midway.
    const qint64 fileSize = ItemStore::maxFileSize;
    const QString file = sparseSource(QStringLiteral("large.bin"), fileSize);
    QVERIFY(!file.isEmpty());

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The program name, the option, the archive and the file make up the four arguments main looks
    // for.
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(addFileChildOption), archive, file});
    QVERIFY(child.waitForStarted());
    // The content is streamed in after the zero-filled row has been written, and the child
    // reads the source file only then: half of it read means the add is midway.
    QElapsedTimer timer;
    timer.start();
    // Ends when the child has read half of the file, has exited by itself or has run for two
    // minutes. The short pause keeps the polling from missing the middle of the add.
    while (child.state() == QProcess::Running && timer.elapsed() < 120000 &&
           bytesReadBy(child.processId()) < fileSize / 2)
        QThread::usleep(200);
    // If the child had already finished, the checks below would prove nothing about an
    // interruption.
    QVERIFY2(child.state() == QProcess::Running, "the add ended before it could be interrupted");
    // On Unix this sends SIGKILL, which a process cannot handle, so the child has no chance to
    // roll back or close the archive.
    child.kill();
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    // The journal left beside the archive shows that a transaction was open when the child died.
    QVERIFY(QFile::exists(archive + QStringLiteral("-journal")));

    // The first open since the kill, and so the one that rolls the journal back. The comparison of
    // the file size has to come after it.
    QCOMPARE(queryValue(archive, QStringLiteral("PRAGMA integrity_check")),
             QVariant(QStringLiteral("ok")));
    QCOMPARE(queryValue(archive, QStringLiteral("select group_concat(ItemID) from ItemLists")),
             QVariant(QStringLiteral("1,2")));
    QCOMPARE(queryValue(archive, QStringLiteral("select Count(*) from ItemContents")).toInt(), 2);
    QCOMPARE(QFileInfo(archive).size(), sizeBefore);
    QCOMPARE(ItemStore(archive, archiveKey).text(2), QStringLiteral("two"));
    // The interrupted add left no trace in the numbering either: the next id after 2 is 3.
    QCOMPARE(addedItemId(ItemStore(archive, archiveKey).addText("three", "three.txt", "")), 3);
}

void TestItemStore::exportItemContentWritesTextAsUtf8()
{
    QCOMPARE(addedItemId(ItemStore(archive, archiveKey).addText("密码 'x'", "a.pass", "")), 1);
    const QString target = sources->filePath(QStringLiteral("out.txt"));
    // The old content is 100 bytes and the new one only 10, so a file overwritten without being
    // cut short would keep a tail of z.
    QVERIFY(writeSource(QStringLiteral("out.txt"), QByteArray(100, 'z')) == target);
    const int modeBefore = modeBits(target);
    QVERIFY(ItemStore(archive, archiveKey).exportContent(1, target));
    QCOMPARE(readAll(target), QStringLiteral("密码 'x'").toUtf8());
    QCOMPARE(modeBits(target), modeBefore); // the user's own file keeps its permissions

    // A new file holds a secret: it is the owner's alone, whatever the umask lets through.
    const mode_t umaskBefore = umask(022);
    const QString fresh = sources->filePath(QStringLiteral("fresh.txt"));
    QVERIFY(ItemStore(archive, archiveKey).exportContent(1, fresh));
    // The mask belongs to the whole process, and leaving it changed would affect files made by
    // later tests.
    umask(umaskBefore);
    QCOMPARE(modeBits(fresh), 0600);

    const QString utf8 = writeSource(QStringLiteral("utf8.txt"), "Grüße, 世界");
    // The file's bytes are stored as a blob, and text() has to decode them as UTF-8.
    QCOMPARE(addFile(utf8, ItemKind::OtherFile), 2);
    QCOMPARE(ItemStore(archive, archiveKey).text(2), QStringLiteral("Grüße, 世界"));
}

// Nothing written must not be reported as written.
void TestItemStore::exportItemContentFailures()
{
    QCOMPARE(addedItemId(ItemStore(archive, archiveKey).addText("x", "a.txt", "")), 1);
    const QString target = sources->filePath(QStringLiteral("out.bin"));
    QVERIFY(!ItemStore(archive, archiveKey).exportContent(7, target));
    // A failed export must not leave even an empty file that looks like a result.
    QVERIFY(!QFile::exists(target));
    QVERIFY(!ItemStore(archive + QStringLiteral(".gone"), archiveKey).exportContent(1, target));
    QVERIFY(!ItemStore(archive, QStringLiteral("wrong")).exportContent(1, target));
    // The export does not create missing folders; it reports failure.
    QVERIFY(!ItemStore(archive, archiveKey)
                 .exportContent(1, sources->filePath(QStringLiteral("no/such/folder.bin"))));
    QVERIFY(!QFile::exists(target));
}

void TestItemStore::exportItemContentRefusesALink_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("link to a file") << true;
    QTest::newRow("dangling link") << false;
}

// Whoever put the link would choose which file the content replaces or creates: the link stays
// a link, the file it names as it was, and nothing is left beside either.
void TestItemStore::exportItemContentRefusesALink()
{
    QFETCH(bool, targetExists);
    QCOMPARE(addedItemId(ItemStore(archive, archiveKey).addText("secret", "a.txt", "")), 1);
    const QDir folder(sources->path());
    const QString target = folder.filePath(QStringLiteral("victim.txt"));
    const QString link = folder.filePath(QStringLiteral("out.txt"));
    // writeSource returns the path it wrote, so the comparison also confirms that the file was
    // created.
    if (targetExists)
        QCOMPARE(writeSource(QStringLiteral("victim.txt"), "the user's own file"), target);
    // Works without a target as well, which gives the dangling link of the second row.
    QVERIFY(QFile::link(target, link));
    // Taken before the export to be compared afterwards. The System filter is needed because QDir
    // lists dangling links only with it.
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

    QVERIFY(!ItemStore(archive, archiveKey).exportContent(1, link));

    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    // For the dangling link this means that the export did not create the file the link names.
    QCOMPARE(QFileInfo::exists(target), targetExists);
    if (targetExists)
        QCOMPARE(readAll(target), QByteArray("the user's own file"));
    // Also catches a temporary file that the refused export left in the folder.
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System), entries);
}

void TestItemStore::openItemExternallyWritesPrivateFile()
{
    // Receives file URLs in place of the desktop, so the test can see what would have been opened.
    UrlRecorder recorder(QStringLiteral("file"));
    const QString file = writeSource(QStringLiteral("doc.docx"), "first version");
    QCOMPARE(addFile(file, ItemKind::OtherFile), 1);

    DesktopFiles::openItemExternally(nullptr, ItemStore(archive, archiveKey), exports, 1,
                                     QStringLiteral("x/y\\doc.docx"));
    // The item was passed as "x/y\doc.docx", and only the part after the last separator of either
    // kind may be used. The file therefore lands directly in the export folder.
    const QString exported = exports.path() + QStringLiteral("/doc.docx");
    QCOMPARE(modeBits(exports.path()), 0700);
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl::fromLocalFile(exported)});
    QCOMPARE(readAll(exported), QByteArray("first version"));
    QCOMPARE(modeBits(exported), 0600);

    // A second export of the same name replaces the first one.
    runSql(archive, QStringLiteral("update ItemContents set Item=x'32' where ItemID=1"));
    DesktopFiles::openItemExternally(nullptr, ItemStore(archive, archiveKey), exports, 1,
                                     QStringLiteral("doc.docx"));
    QCOMPARE(readAll(exported), QByteArray("2"));
    QCOMPARE(recorder.opened.size(), 2);

    // A missing item opens nothing, not even the earlier export.
    DesktopFiles::openItemExternally(nullptr, ItemStore(archive, archiveKey), exports, 9,
                                     QStringLiteral("doc.docx"));
    // Still 2: doc.docx from the earlier export is on disk, but it must not be opened in place of
    // the missing item.
    QCOMPARE(recorder.opened.size(), 2);
}

// The headless platform has no program for any file, as a desktop may have none for a type.
void TestItemStore::openItemExternallyWithoutProgramSaysSo()
{
    QCOMPARE(addFile(writeSource(QStringLiteral("plan.xyz"), "plan"), ItemKind::OtherFile), 1);
    // Adding the file has already logged its dialog. With that dropped, index 0 below is the
    // message about the missing program.
    prompts.requests.clear();

    DesktopFiles::openItemExternally(nullptr, ItemStore(archive, archiveKey), exports, 1,
                                     QStringLiteral("plan.xyz"));

    QCOMPARE(prompts.requests.size(), 1);
    QCOMPARE(prompts.requests[0].kind, UserPrompt::Critical);
    QCOMPARE(prompts.requests[0].text, QStringLiteral("没有可以打开此文件的程序。"));
}

void TestItemStore::openItemExternallyReplacesExistingEntry_data()
{
    QTest::addColumn<bool>("symlink");

    QTest::newRow("world-readable file") << false;
    QTest::newRow("link to another file") << true;
}

// Whatever had the export's name before, the result is a fresh private file and nothing
// else is written.
void TestItemStore::openItemExternallyReplacesExistingEntry()
{
    QFETCH(bool, symlink);
    UrlRecorder recorder(QStringLiteral("file"));
    QCOMPARE(addFile(writeSource(QStringLiteral("secret.xls"), "secret"), ItemKind::OtherFile), 1);
    const QString exported = exports.path() + QStringLiteral("/secret.xls");
    const QString outside = writeSource(QStringLiteral("outside.txt"), "untouched");
    if (symlink) {
        // Writing through the link would change outside.txt, so the link itself has to be
        // replaced.
        QVERIFY(QFile::link(outside, exported));
    } else {
        QFile old(exported);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old and longer content");
        old.close();
        // Mode 0644. Emptying and rewriting the old file would keep these permissions, so the 0600
        // expected below needs a new file or an explicit change.
        QVERIFY(old.setPermissions(QFileDevice::ReadUser | QFileDevice::WriteUser |
                                   QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }

    DesktopFiles::openItemExternally(nullptr, ItemStore(archive, archiveKey), exports, 1,
                                     QStringLiteral("secret.xls"));
    QCOMPARE(recorder.opened.size(), 1);
    QVERIFY(!QFileInfo(exported).isSymLink());
    QCOMPARE(readAll(exported), QByteArray("secret"));
    QCOMPARE(modeBits(exported), 0600);
    // Checked in both rows, but it is the link row in which the secret could have ended up here.
    QCOMPARE(readAll(outside), QByteArray("untouched"));
}

void TestItemStore::thumbnailBase64_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("side");
    // An invalid size, which QSize() is, stands for no thumbnail: the test then expects an empty
    // string.
    QTest::addColumn<QSize>("expected");

    QTest::newRow("missing file") << "missing.png" << 64 << QSize();
    QTest::newRow("not a picture") << "text.png" << 64 << QSize();
    QTest::newRow("wide picture shrinks") << "wide.png" << 64 << QSize(64, 32);
    // The picture is 10 by 20 and the height reaches the limit first: 600 / 20 = 30, so the width
    // becomes 10 * 30 = 300.
    QTest::newRow("small picture grows") << "small.png" << 600 << QSize(300, 600);
    // The source is 8000 by 4000, or 32 million pixels, which must still be accepted.
    QTest::newRow("large picture shrinks") << "large.png" << 64 << QSize(64, 32);
    // 20000 by 20000 is 400 million pixels, about 1.6 GB at four bytes each, from a file that
    // claims this size. It must be refused without a thumbnail.
    QTest::newRow("decompression bomb refused") << "bomb.png" << 64 << QSize();
}

void TestItemStore::thumbnailBase64()
{
    QFETCH(QString, source);
    QFETCH(int, side);
    QFETCH(QSize, expected);
    // All the files are written for every row, and the row picks one by name. Only missing.png is
    // never created.
    writeSource(QStringLiteral("text.png"), "just text");
    pngSource(QStringLiteral("wide.png"), 300, 150);
    pngSource(QStringLiteral("small.png"), 10, 20);
    writeSource(QStringLiteral("large.png"), BombPicture::png(QSize(8000, 4000)));
    writeSource(QStringLiteral("bomb.png"), BombPicture::png(QSize(20000, 20000)));

    const QString text = BoundedImage::thumbnailBase64(sources->filePath(source), side);
    if (!expected.isValid()) {
        QCOMPARE(text, QString());
        return;
    }
    // The text must be one unbroken line, since some Base64 encoders insert line breaks.
    QVERIFY(!text.contains(QLatin1Char('\n')));
    const QByteArray png = QByteArray::fromBase64(text.toLatin1());
    // The first four bytes of the PNG signature, so the thumbnail is a PNG whatever the source
    // was.
    QVERIFY(png.startsWith("\x89PNG"));
    QCOMPARE(QImage::fromData(png, "PNG").size(), expected);
}

int main(int argc, char *argv[])
{
    // Decided before any application object exists, because a process may have only one. The child
    // needs no windows and makes do with QCoreApplication; ordinary test arguments fall through to
    // the full run.
    if (argc == 4 && qstrcmp(argv[1], addFileChildOption) == 0) {
        QCoreApplication app(argc, argv);
        return addFileInChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    TestItemStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_itemstore.moc"
