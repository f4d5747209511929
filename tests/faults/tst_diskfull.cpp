// The disk fills up while an archive is created, a file is added to an archive, an item is
// exported or an archive is uploaded by the phone: the operation fails plainly, every archive
// and file stays as it was, and once there is room again the same operation succeeds.

#include "AddedItem.h"
#include "ArchiveFileName.h"
#include "ArchiveFormat.h"
#include "DesktopFiles.h"
#include "ItemStore.h"
#include "PasswordImport.h"
#include "ServerService.h"
#include "SmallDisk.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StorageFolders.h"
#include "SyncTestClient.h"
#include "SyncTestFixture.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"
#include "VaultCheck.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <grpcpp/grpcpp.h>
#include <memory>

using namespace SyncTestFixture;

namespace {
// Has to hold the largest case once the filler is gone: a 1 MiB file added to an archive with a 20
// KiB item.
const qint64 diskSize = 2 * 1024 * 1024;

// Text that does not shrink: the archive grows by about its length.
QString noise(int length, int seed)
{
    // Base64 makes 4 characters of 3 bytes; the 3 extra bytes make up for the rounding down. For
    // length 100 that is 78 bytes, 104 characters, cut to 100.
    return QString::fromLatin1(someBytes(length * 3 / 4 + 3, seed).toBase64().left(length));
}

// An archive with one text item of about contentSize bytes.
bool makeArchive(const QString &path, int contentSize, int seed)
{
    // Creation and the added item must both succeed. The item is the first in a new archive, and
    // the tests below address it as item 1.
    return ArchiveFormat::create(path, archiveKey(), QStringLiteral("账户"),
                                 QStringLiteral("password")) &&
           addedItemId(
               ItemStore(path, archiveKey())
                   .addText(noise(contentSize, seed), QStringLiteral("note.txt"), QString())) > 0;
}

// Names only, sorted so that two listings can be compared. Hidden entries count too, so a
// temporary file or journal left behind shows whatever its name; changed contents do not show here
// and are checked separately.
QStringList vaultEntriesWithHidden()
{
    return QDir(StorageFolders::vaultFolder())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The file that takes up the disk after SmallDisk::leaveFree(). The tests remove it to give the
// room back before they repeat the operation.
QString fillerPath()
{
    return vaultPath(QStringLiteral(".filler"));
}

// Far from the present, so a time written during a test cannot equal it by chance.
const QString oldTime = QStringLiteral("2015-01-01 00:00:00");

// The time stored inside the archive, not that of the file. A failure to open, to run the query or
// to find a row gives a null string, which differs from oldTime and so fails the check after a
// refused compaction.
QString archiveTime(const QString &archive)
{
    SqliteDatabase database;
    if (!database.open(archive, archiveKey()))
        return QString();
    // Declared after the database it points to, so it is destroyed first.
    SqliteWrapper wrapper(&database);
    return wrapper.execute(QStringLiteral("select LastTime from archivesInfo")) && wrapper.next()
               ? wrapper.value(0).toString()
               : QString();
}

// Sets the stored time back to oldTime. Without this, a compaction within the same second as the
// creation could store an equal time, and the change would not show.
bool ageArchive(const QString &archive)
{
    SqliteDatabase database;
    if (!database.open(archive, archiveKey()))
        return false;
    SqliteWrapper wrapper(&database);
    return wrapper.execute(QStringLiteral("update archivesInfo set LastTime='") + oldTime +
                           QLatin1Char('\''));
}
// Empty when the file cannot be opened.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A Bitwarden export of count entries, as a user moving in would import it.
QByteArray bitwardenExport(int count)
{
    QByteArray csv("folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
                   "login_password,login_totp\n");
    // Each row fills the eleven columns of the header. The first arg() replaces every %1 with the
    // number, the second puts the password in place of %2. Base64 has no comma, quote or percent
    // sign, so a password cannot break the row or the placeholders.
    for (int i = 0; i < count; ++i)
        csv += QStringLiteral(",,login,站点 %1,,,0,https://site%1.example.com/,user%1,%2,\n")
                   .arg(i)
                   .arg(noise(24, i))
                   .toUtf8();
    return csv;
}

// A change to the archive's one item, or to the archive; false when the store says it failed.
enum class Change
{
    AddTexts,
    Import,
    Rename,
    Delete,
};

// Runs one change and reduces the store's different results to a bool, so that
// changingWithoutRoom() can make the same call on the full disk and again once there is room.
bool applyChange(Change change, ItemStore &store)
{
    switch (change) {
    case Change::AddTexts: {
        QList<ItemStore::NewText> texts;
        // 3000 texts of 100 characters are 300,000 characters that do not shrink, against the
        // 65,536 bytes left free.
        for (int i = 0; i < 3000; ++i)
            texts.append({QStringLiteral("笔记 %1.txt").arg(i), noise(100, i)});
        return store.addTexts(texts);
    }
    case Change::Import: {
        // The passwords alone are 3000 times 24, or 72,000 characters, which is already more than
        // the 64 KiB left free. Reading the export happens in memory; only storeInto() touches the
        // archive.
        PasswordImport import;
        return import.readBytes(bitwardenExport(3000)) && import.storeInto(store).stored;
    }
    case Change::Rename:
        // Item 1 is the one makeArchive() added.
        return store.rename(1, QStringLiteral("新名字.txt")).has_value();
    case Change::Delete:
        return store.remove(1);
    }
    return false;
}
} // namespace

// Lets a Change travel through a test data column. The macro specialises a Qt template, so it
// stands after the type and outside the namespace.
Q_DECLARE_METATYPE(Change)

class TestDiskFull : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void creatingArchive_data();
    void creatingArchive();
    void exportingOverAFile_data();
    void exportingOverAFile();
    void addingFile_data();
    void addingFile();
    void uploadingArchive_data();
    void uploadingArchive();
    void compactingWithoutRoom();
    void changingWithoutRoom_data();
    void changingWithoutRoom();
    void importIntoANewArchiveWithoutRoom();

private:
    // Stays null when initTestCase() fails before making it; deleting it is then harmless.
    ServerService *host = nullptr;
    std::unique_ptr<SyncTestClient> client;
    QTemporaryDir outside; // the user's files and the phone's copies, on the ordinary disk
};

void TestDiskFull::initTestCase()
{
    // One host and one client serve all tests, since only the upload test talks to them. The state
    // is reset before the host starts, and again by init() before each row.
    QVERIFY(outside.isValid());
    resetSyncState();
    host = newHost(this);
    const std::string address = startHost(*host);
    QVERIFY(!address.empty());
    client = std::make_unique<SyncTestClient>(address);
    QVERIFY(client->waitUntilServing(token));
}

void TestDiskFull::init()
{
    resetSyncState();
}

void TestDiskFull::cleanup()
{
    // The responder set in addingFile() refers to local variables of that test, so it must not
    // stay in place for a later row. This also runs when a check failed and the test returned
    // early.
    UserPrompt::setResponder({});
}

void TestDiskFull::cleanupTestCase()
{
    delete host;
}

void TestDiskFull::creatingArchive_data()
{
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<bool>("mustFail");
    // Only a disk with nothing free has a fixed outcome. With 2048 or 8192 bytes either result is
    // accepted, as long as it is a whole archive or no trace of one.
    QTest::newRow("no room at all") << qint64(0) << true;
    QTest::newRow("room for a page or two") << qint64(2048) << false;
    QTest::newRow("room for a few pages") << qint64(8192) << false;
}

// Either the archive is there whole, with its description row, or nothing is left of it.
void TestDiskFull::creatingArchive()
{
    QFETCH(qint64, freeBytes);
    QFETCH(bool, mustFail);
    SmallDisk disk(StorageFolders::vaultFolder(), diskSize);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(QStringLiteral("cannot mount a small disk here: ") + disk.error()));
    QVERIFY(disk.leaveFree(freeBytes));
    // Listed after the disk is filled, so the filler is in both listings and only what the attempt
    // left behind makes a difference.
    const QStringList entries = vaultEntriesWithHidden();
    const QString name = ArchiveFileName::fresh();

    const bool created = ArchiveFormat::create(vaultPath(name), archiveKey(), QStringLiteral("新"),
                                               QStringLiteral("photo"));

    if (mustFail)
        QVERIFY(!created);
    if (created) {
        const VaultCheck check(archiveKey());
        QCOMPARE(check.archives(), QStringList{name});
        QCOMPARE(check.faults(), QStringList());
    } else {
        QCOMPARE(vaultEntriesWithHidden(), entries);
    }
    QVERIFY(QFile::remove(fillerPath()));
    // Repeats the creation under the same name only if the first attempt failed; a whole archive
    // from the first attempt is kept and read back below.
    QVERIFY(created || ArchiveFormat::create(vaultPath(name), archiveKey(), QStringLiteral("新"),
                                             QStringLiteral("photo")));
    ArchiveRecord record;
    QVERIFY(VaultCatalogue(StorageFolders::vaultFolder(), archiveKey())
                .loadArchive(vaultPath(name), record));
    QCOMPARE(record.name(), QStringLiteral("新"));
}

void TestDiskFull::exportingOverAFile_data()
{
    QTest::addColumn<qint64>("freeBytes");
    QTest::newRow("no room at all") << qint64(0);
    // A quarter of the 512 KiB item, so the export fails after it could have begun writing.
    QTest::newRow("room for part of the item") << qint64(128 * 1024);
}

// The user's existing file is replaced only by a complete export.
void TestDiskFull::exportingOverAFile()
{
    QFETCH(qint64, freeBytes);
    // On the ordinary disk, so that reading the item has all the room it needs and only the
    // export's target meets the full disk.
    const QString archive = outside.filePath(ArchiveFileName::fresh());
    QVERIFY(makeArchive(archive, 512 * 1024, 4));
    SmallDisk disk(StorageFolders::vaultFolder(), diskSize);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(QStringLiteral("cannot mount a small disk here: ") + disk.error()));
    const QString target = vaultPath(QStringLiteral("note.txt"));
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("the user's own file") > 0);
    old.close();
    QVERIFY(disk.leaveFree(freeBytes));
    const QStringList entries = vaultEntriesWithHidden();

    QVERIFY(!ItemStore(archive, archiveKey()).exportContent(1, target));

    // A partly written temporary file beside the target would show here.
    QCOMPARE(vaultEntriesWithHidden(), entries);
    // Opened anew by its path, so it reads whatever file now stands at the target.
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("the user's own file"));
    old.close();
    QVERIFY(QFile::remove(fillerPath()));
    QVERIFY(ItemStore(archive, archiveKey()).exportContent(1, target));
    // The noise is plain ASCII, one byte a character, so the file is exactly as long as the text.
    QCOMPARE(QFileInfo(target).size(), qint64(512 * 1024));
}

void TestDiskFull::addingFile_data()
{
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<int>("fileSize");
    QTest::newRow("no room at all") << qint64(0) << 64 * 1024;
    QTest::newRow("room for part of the file") << qint64(256 * 1024) << 1024 * 1024;
    // 4 KiB more than the file itself: its bytes would fit, but not together with what the
    // database needs around them.
    QTest::newRow("room for the bytes, not the pages") << qint64(516 * 1024) << 512 * 1024;
}

void TestDiskFull::addingFile()
{
    QFETCH(qint64, freeBytes);
    QFETCH(int, fileSize);
    SmallDisk disk(StorageFolders::vaultFolder(), diskSize);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(QStringLiteral("cannot mount a small disk here: ") + disk.error()));
    const QString archive = vaultPath(ArchiveFileName::fresh());
    QVERIFY(makeArchive(archive, 20 * 1024, 1));
    const QString chosen = outside.filePath(QStringLiteral("photo.jpg"));
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(someBytes(fileSize, 2)) == fileSize);
    file.close();
    QVERIFY(disk.leaveFree(freeBytes));
    const QStringList entries = vaultEntriesWithHidden();
    // Made before the attempt, because the same object is asked for changed archives afterwards.
    const VaultCheck check(archiveKey());
    QCOMPARE(check.archives().size(), 1);

    QStringList prompts;
    // Answers the open dialog with the chosen file and any other request with a null string. Each
    // title is recorded, so a further prompt fails the comparison below.
    UserPrompt::setResponder([&](const UserPrompt::Request &request) {
        prompts << request.title;
        return request.kind == UserPrompt::OpenFile ? chosen : QString();
    });
    ItemStore target(archive, archiveKey());
    // The result is an item's number when the file was added and -1 when it was not.
    QCOMPARE(DesktopFiles::addFileItem(nullptr, target, ItemKind::OtherFile), -1);

    QCOMPARE(prompts, QStringList{QStringLiteral("打开文件...")});
    QCOMPARE(vaultEntriesWithHidden(), entries);
    QCOMPARE(check.faults(), QStringList());
    QCOMPARE(check.changedArchives(), QStringList());

    // The same store, as the program keeps it, adds once there is room.
    QVERIFY(QFile::remove(fillerPath()));
    QVERIFY(DesktopFiles::addFileItem(nullptr, target, ItemKind::OtherFile) > 0);
    QCOMPARE(check.faults(), QStringList());
}

void TestDiskFull::uploadingArchive_data()
{
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<int>("contentSize");
    QTest::newRow("no room at all") << qint64(0) << 64 * 1024;
    // Room for half of the 512 KiB content, so the upload can start but cannot be stored whole.
    QTest::newRow("room for half the archive") << qint64(256 * 1024) << 512 * 1024;
}

void TestDiskFull::uploadingArchive()
{
    QFETCH(qint64, freeBytes);
    QFETCH(int, contentSize);
    SmallDisk disk(StorageFolders::vaultFolder(), diskSize);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(QStringLiteral("cannot mount a small disk here: ") + disk.error()));
    const QString name = ArchiveFileName::fresh();
    QVERIFY(makeArchive(vaultPath(name), 20 * 1024, 1));
    const QString phoneCopy = outside.filePath(name);
    QFile::remove(phoneCopy);
    // Same name as the archive in the vault, but another seed and size, so the digests at the end
    // tell the uploaded archive from the old one.
    QVERIFY(makeArchive(phoneCopy, contentSize, 3));
    QFile phoneFile(phoneCopy);
    QVERIFY(phoneFile.open(QIODevice::ReadOnly));
    // Read into memory beforehand; both uploads send the same bytes.
    const QByteArray uploaded = phoneFile.readAll();
    QVERIFY(disk.leaveFree(freeBytes));
    const QStringList entries = vaultEntriesWithHidden();
    const VaultCheck check(archiveKey());
    QCOMPARE(check.archives(), QStringList{name});

    // Each upload has a grant of its own, asked for just before it.
    QVERIFY(grant(*client, name, SyncOperation::PhoneToPc));
    const grpc::Status status = client->upload(name.toStdString(), uploaded);

    QCOMPARE(int(status.error_code()), int(grpc::StatusCode::CANCELLED));
    QCOMPARE(vaultEntriesWithHidden(), entries);
    QCOMPARE(check.faults(), QStringList());
    QCOMPARE(check.changedArchives(), QStringList());

    QVERIFY(QFile::remove(fillerPath()));
    QVERIFY(grant(*client, name, SyncOperation::PhoneToPc));
    QVERIFY(client->upload(name.toStdString(), uploaded).ok());
    // Compares the contents of the two archives, not the bytes of their files.
    QCOMPARE(VaultCheck::contentDigest(vaultPath(name), archiveKey()),
             VaultCheck::contentDigest(phoneCopy, archiveKey()));
    QCOMPARE(check.faults(), QStringList());
}

// A compaction that finds no room for its journal leaves the archive, and its time, as they were:
// the archive did not change.
void TestDiskFull::compactingWithoutRoom()
{
    SmallDisk disk(StorageFolders::vaultFolder(), diskSize);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(QStringLiteral("cannot mount a small disk here: ") + disk.error()));
    const QString archive = vaultPath(ArchiveFileName::fresh());
    QVERIFY(makeArchive(archive, 512 * 1024, 5));
    // Aged while there is still room, since this update writes to the archive as well.
    QVERIFY(ageArchive(archive));
    // An eighth of the 512 KiB item the archive holds.
    QVERIFY(disk.leaveFree(64 * 1024));

    QVERIFY(!ItemStore(archive, archiveKey()).vacuum());

    QCOMPARE(archiveTime(archive), oldTime);
    QCOMPARE(VaultCheck(archiveKey()).faults(), QStringList());
    QVERIFY(QFile::remove(fillerPath()));
    QVERIFY(ItemStore(archive, archiveKey()).vacuum());
    // The successful run does move the time, which shows that the unchanged time above came from
    // the failure.
    QVERIFY(archiveTime(archive) != oldTime);
}

void TestDiskFull::changingWithoutRoom_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<qint64>("freeBytes");
    // Thousands of small texts stay in SQLite's page cache until COMMIT, which is then the one
    // step that meets the full disk.
    QTest::newRow("texts added") << Change::AddTexts << qint64(64 * 1024);
    QTest::newRow("import") << Change::Import << qint64(64 * 1024);
    // A rename or a delete writes little, so nothing at all is left free for it.
    QTest::newRow("rename") << Change::Rename << qint64(0);
    QTest::newRow("delete") << Change::Delete << qint64(0);
}

// A change the disk refused is reported as failed, and the archive is left byte for byte as it
// was; once there is room the same store makes it.
void TestDiskFull::changingWithoutRoom()
{
    QFETCH(Change, change);
    QFETCH(qint64, freeBytes);
    SmallDisk disk(StorageFolders::vaultFolder(), diskSize);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(QStringLiteral("cannot mount a small disk here: ") + disk.error()));
    const QString archive = vaultPath(ArchiveFileName::fresh());
    QVERIFY(makeArchive(archive, 20 * 1024, 6));
    // Stricter than the fault check further down: an archive that is sound but was altered would
    // pass that one and fail this comparison.
    const QByteArray before = fileBytes(archive);
    QVERIFY(disk.leaveFree(freeBytes));
    const QStringList entries = vaultEntriesWithHidden();
    ItemStore store(archive, archiveKey());

    QVERIFY(!applyChange(change, store));

    QCOMPARE(vaultEntriesWithHidden(), entries);
    QVERIFY(fileBytes(archive) == before);
    QCOMPARE(VaultCheck(archiveKey()).faults(), QStringList());
    QVERIFY(QFile::remove(fillerPath()));
    QVERIFY(applyChange(change, store));
    // Shows that the repeated change reached the file, and was not merely reported as made.
    QVERIFY(fileBytes(archive) != before);
}

// The new archive is made, but the import's transaction meets the full disk: no archive is
// listed, and neither it nor its journal is left behind.
void TestDiskFull::importIntoANewArchiveWithoutRoom()
{
    SmallDisk disk(StorageFolders::vaultFolder(), diskSize);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(QStringLiteral("cannot mount a small disk here: ") + disk.error()));
    QVERIFY(disk.leaveFree(64 * 1024));
    const QStringList entries = vaultEntriesWithHidden();
    VaultCatalogue catalogue(StorageFolders::vaultFolder(), archiveKey());
    // Tells a failed import from an archive that could not even be created: in the second case the
    // function below would not have run.
    bool filled = false;
    // The import and the store are local to the call, so both are gone before createArchive()
    // deals with the result. False means the archive could not be filled.
    const auto importInto = [&](const QString &path) {
        filled = true;
        PasswordImport import;
        ItemStore store(path, archiveKey());
        return import.readBytes(bitwardenExport(3000)) && import.storeInto(store).stored;
    };

    // An empty file name is how createArchive() reports failure.
    QVERIFY(catalogue.createArchive(QStringLiteral("导入"), ArchiveKind::Password, importInto)
                .isEmpty());

    QVERIFY(filled);
    QCOMPARE(vaultEntriesWithHidden(), entries);
    QVERIFY(catalogue.pcArchives().isEmpty());
    QVERIFY(QFile::remove(fillerPath()));
    const QString fileName =
        catalogue.createArchive(QStringLiteral("导入"), ArchiveKind::Password, importInto);
    QVERIFY(!fileName.isEmpty());
    // All entries of the export arrived, none lost or doubled by the attempt before.
    QCOMPARE(catalogue.archive(fileName)->itemCount(), 3000);
}

int main(int argc, char *argv[])
{
    // Comes before QApplication and before the host starts. On Linux a namespace belongs to a
    // thread and is inherited by the threads it starts, so threads started later see the small
    // disks too. QTEST_MAIN has no place for such a call, hence a main() of its own.
    SmallDisk::enterPrivateMountNamespace();
    QApplication app(argc, argv);
    TestDiskFull test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_diskfull.moc"
