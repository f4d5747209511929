// The vault's catalogue: vault scan, look-ups, the comparison with a phone's list, the
// archives it creates and its announcements of what its stores commit.

#include "AddedItem.h"
#include "ArchiveFormat.h"
#include "ArchiveVersions.h"
#include "HeldFile.h"
#include "ItemStore.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StorageFolders.h"
#include "TestFolders.h"
#include "TimeText.h"
#include "VaultCatalogue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <sys/stat.h>

namespace {
// Runs the catalogue against real archives on disk. The helpers here make archives, other files
// and bare records, and init gives each test an empty vault folder and a fresh catalogue. Tests of
// announced item changes scan before they start listening, because a change to an archive that is
// not listed is not announced. Where figures are checked after a change, they are read back from
// the file through a separate store, so the listed record and the file have to agree.
const QString kKey = QStringLiteral("Tx4hW");
// Written into archives as text and parsed back with TimeText::pattern, so it has to fit that
// pattern.
const QString kTime = QStringLiteral("2023-05-06 07:08:09");

// Joins the path by hand instead of asking the catalogue, so that the checks do not lean on the
// code they test.
QString vaultPath(const QString &fileName)
{
    return StorageFolders::vaultFolder() + QLatin1Char('/') + fileName;
}

// A new archive, then the given statements run on it under key.
bool makeArchive(const QString &fileName, const QStringList &statements = {},
                 const QString &key = kKey, const QString &kind = QStringLiteral("password"))
{
    const QString path = vaultPath(fileName);
    if (!ArchiveFormat::create(path, key, QStringLiteral("name of ") + fileName, kind))
        return false;
    SqliteDatabase database;
    if (!database.open(path, key))
        return false;
    // Declared after the database it points to, so it is destroyed before it. Both are gone when
    // the function returns and do not stay on the file during the test's scan.
    auto wrapper = std::make_unique<SqliteWrapper>(&database);
    for (const QString &statement : statements) {
        if (!wrapper->execute(statement))
            return false;
    }
    return true;
}

// Replaces what the file held. A write that takes only part of the bytes counts as a failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every entry under the vault folder with its size, modification time and checksum.
QStringList vaultFingerprint()
{
    QStringList lines;
    QDirIterator it(StorageFolders::vaultFolder(), QDir::AllEntries | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // The time shows a file rewritten with the same bytes; the checksum added below shows
        // changed bytes of the same length.
        QString line = path + QLatin1Char(' ') + QString::number(info.size()) + QLatin1Char(' ') +
                       info.lastModified().toString(Qt::ISODateWithMs);
        QFile file(path);
        if (info.isFile() && file.open(QIODevice::ReadOnly))
            line += QLatin1Char(' ') +
                    QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
        lines << line;
    }
    // The iterator promises no order, so two fingerprints can be compared only once sorted.
    lines.sort();
    return lines;
}

QStringList fileNames(const QList<ArchiveRecordPtr> &records)
{
    QStringList names;
    for (const ArchiveRecordPtr &record : records)
        names << record->fileName();
    return names;
}

// "file name: display name (size)" of each record, in list order.
QStringList described(const QList<ArchiveRecordPtr> &records)
{
    // An encrypted archive's byte count is not known beforehand, so a size that matches the file
    // becomes words. A record of b.dat with its size set to 0 reads "b.dat: name of b.dat (0)".
    QStringList lines;
    for (const ArchiveRecordPtr &record : records)
        lines << QStringLiteral("%1: %2 (%3)")
                     .arg(record->fileName(), record->name())
                     .arg(record->size() == QFileInfo(vaultPath(record->fileName())).size()
                              ? QStringLiteral("its file's size")
                              : QString::number(record->size()));
    return lines;
}

ArchiveRecordPtr record(const QString &fileName, const QDateTime &lastTime)
{
    auto result = ArchiveRecordPtr::create();
    result->setFileName(fileName);
    result->setLastTime(lastTime);
    return result;
}

// The figures a list shows of the archive: the record's, or the file's own.
QString figures(const ArchiveRecord &record)
{
    return QStringLiteral("%1|%2 items|%3 bytes|%4")
        .arg(record.name())
        .arg(record.itemCount())
        .arg(record.size())
        .arg(record.lastTime().toString(Qt::ISODate));
}

// Reads through a store of its own, so the figures come from the file and not from the catalogue's
// record. A file that cannot be read gives an empty text, which no record's figures can equal
// because those contain separators.
QString fileFigures(const QString &fileName)
{
    const std::optional<ItemStore::Summary> summary =
        ItemStore(vaultPath(fileName), kKey).summary();
    if (!summary)
        return QString();
    ArchiveRecord truth;
    truth.setName(summary->name.value_or(QString()));
    // A count that cannot be read becomes -1, so it does not pass for an empty archive.
    truth.setItemCount(summary->itemCount.value_or(-1));
    truth.setSize(summary->size);
    truth.setLastTime(summary->lastTime);
    return figures(truth);
}

// Every announcement of the catalogue, in order, as "signal file [item id]".
class Announcements
{
public:
    // The lambdas write into this object, so it must stay where it was made. Passing context as
    // the receiver ends the connections when it goes, even if the catalogue lives on. Make it
    // after the set-up, or the set-up's own announcements are heard too.
    explicit Announcements(VaultCatalogue &catalogue)
    {
        QObject::connect(&catalogue, &VaultCatalogue::itemAdded, &context,
                         [this](const QString &file, const ItemRecord &item) {
                             heard << QStringLiteral("added %1 %2").arg(file).arg(item.itemId());
                             items << item;
                         });
        QObject::connect(&catalogue, &VaultCatalogue::itemChanged, &context,
                         [this](const QString &file, const ItemRecord &item) {
                             heard << QStringLiteral("changed %1 %2").arg(file).arg(item.itemId());
                             items << item;
                         });
        // A removed item is announced by its id alone. It adds nothing to items, whose records a
        // test looks up in the store afterwards.
        QObject::connect(&catalogue, &VaultCatalogue::itemRemoved, &context,
                         [this](const QString &file, int itemId) {
                             heard << QStringLiteral("removed %1 %2").arg(file).arg(itemId);
                         });
        QObject::connect(
            &catalogue, &VaultCatalogue::archiveChanged, &context,
            [this](const QString &file) { heard << QStringLiteral("archive ") + file; });
        QObject::connect(&catalogue, &VaultCatalogue::archiveAdded, &context,
                         [this](const ArchiveRecordPtr &added) {
                             heard << QStringLiteral("new archive ") + added->fileName();
                         });
    }

    QStringList heard;
    QList<ItemRecord> items;

private:
    // Declared last and so destroyed first: the connections are cut while the two lists still
    // exist.
    QObject context;
};

// Makes one change through the store of "a.dat" (items 1 and 2), as the commands do; the item
// announcements it is to make, in order, or "not committed".
QStringList change(ItemStore &store, const QString &what)
{
    if (what == QLatin1String("add text"))
        return {QStringLiteral("added a.dat %1")
                    .arg(addedItemId(
                        store.addText(QStringLiteral("t"), QStringLiteral("new.txt"), QString())))};
    if (what == QLatin1String("add texts")) {
        if (!store.addTexts({{QStringLiteral("x.pass"), QStringLiteral("1")},
                             {QStringLiteral("y.pass"), QStringLiteral("2")}}))
            return {};
        // The set-up left items 1 and 2 behind, so the two new ones get 3 and 4, announced one by
        // one although added in one call.
        return {QStringLiteral("added a.dat 3"), QStringLiteral("added a.dat 4")};
    }
    if (what == QLatin1String("rename item"))
        return store.rename(1, QStringLiteral("renamed.txt")) ? QStringList{"changed a.dat 1"}
                                                              : QStringList();
    // Item 2 held a single character, so 5000 make a size left over from before stand out.
    if (what == QLatin1String("update text"))
        return store.updateText(2, QString(5000, QLatin1Char('y'))) ? QStringList{"changed a.dat 2"}
                                                                    : QStringList();
    if (what == QLatin1String("rewrite entry"))
        return store.rewriteEntry(2, QStringLiteral("e.pass"), QString(), QStringLiteral("c"))
                   ? QStringList{"changed a.dat 2"}
                   : QStringList();
    if (what == QLatin1String("remove item"))
        return store.remove(1) ? QStringList{"removed a.dat 1"} : QStringList();
    // Removing an id that does not exist still succeeds. No item is announced, but the caller goes
    // on to expect the archive's announcement.
    if (what == QLatin1String("remove missing item"))
        return store.remove(77) ? QStringList() : QStringList{"not committed"};
    if (what == QLatin1String("compact"))
        return store.vacuum() ? QStringList() : QStringList{"not committed"};
    if (what == QLatin1String("rename archive"))
        return store.setArchiveName(QStringLiteral("新名字")) ? QStringList()
                                                              : QStringList{"not committed"};
    // A name missing above gives a line that no announcement equals, so a slip in the table fails
    // the test.
    return {QStringLiteral("unknown change")};
}
} // namespace

// A time list entry "name@yyyy-MM-dd HH:mm:ss", or "name@" for a null time.
using Entries = QStringList;

class TestVaultCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void emptyKeyScansNothing();
    void scanListsCaseInsensitiveWithRecordFields();
    void scanSkipsNonArchivesAndLeavesThemUntouched();
    void scanSkipsVersionsAndHiddenFiles();
    void scanReadsRecordValues_data();
    void scanReadsRecordValues();
    void scanCreatesMissingVaultFolder();
    void worksInTheFolderItIsGiven();
    void loadArchiveOfMissingFileCreatesNothing();
    void keepsOneStorePerArchiveUntilItsFileGoes();
    void lockingClosesStoresAndForgetsTheKey();
    void adoptArchive_data();
    void adoptArchive();
    void scanIsNeverEnteredTwice_data();
    void scanIsNeverEnteredTwice();

    void storeChangeIsAnnouncedOnce_data();
    void storeChangeIsAnnouncedOnce();
    void failedChangeIsNotAnnounced();
    void unlistedArchiveIsNotAnnounced();
    void createdArchiveIsListedWithItsFigures_data();
    void createdArchiveIsListedWithItsFigures();
    void createdArchiveThatCannotBeFilledLeavesNothing();

    void compare_data();
    void compare();
    void indexOfArchive_data();
    void indexOfArchive();

private:
    std::unique_ptr<VaultCatalogue> catalogue;
};

void TestVaultCatalogue::init()
{
    // Qt Test runs init before each test function and again before each row of a table, so rows
    // cannot see one another's files or lists.
    TestFolders::resetVaultAndTemp();
    QVERIFY(QDir().mkpath(StorageFolders::vaultFolder()));
    catalogue = std::make_unique<VaultCatalogue>(StorageFolders::vaultFolder(), kKey);
}

void TestVaultCatalogue::emptyKeyScansNothing()
{
    QVERIFY(makeArchive(QStringLiteral("a.dat")));
    // Shows that the archive is found with the key, so the empty list below comes from the missing
    // key and not from the file.
    catalogue->scanVault();
    QCOMPARE(catalogue->pcArchives().size(), 1);

    VaultCatalogue withoutKey(StorageFolders::vaultFolder(), QString());
    // Put in by hand to show that a scan without a key still empties the list and does not just
    // return early.
    withoutKey.appendPcArchive(record(QStringLiteral("stale.dat"), QDateTime()));
    withoutKey.scanVault();
    QVERIFY(withoutKey.pcArchives().isEmpty());
}

void TestVaultCatalogue::scanListsCaseInsensitiveWithRecordFields()
{
    // The mixed case tells the two orders apart: by code unit the list would run Beta, Delta,
    // alpha, gamma.
    const QStringList names{"gamma.dat", "Beta.dat", "alpha.dat", "Delta.dat"};
    for (const QString &name : names)
        QVERIFY(makeArchive(name, {}, kKey, QStringLiteral("sound")));

    catalogue->scanVault();
    const QList<ArchiveRecordPtr> found = catalogue->pcArchives();
    QCOMPARE(fileNames(found), (QStringList{"alpha.dat", "Beta.dat", "Delta.dat", "gamma.dat"}));

    const ArchiveRecordPtr beta = found.at(1);
    QCOMPARE(beta->name(), QStringLiteral("name of Beta.dat"));
    // The kind is kept twice: as the word stored in the file, here, and as the enum value derived
    // from it, on the next line.
    QCOMPARE(beta->image(), QStringLiteral("sound"));
    QCOMPARE(beta->type(), ArchiveKind::Sound);
    QCOMPARE(beta->needSyn(), 1);
    QCOMPARE(beta->itemCount(), 0);
    QCOMPARE(beta->size(), QFileInfo(vaultPath("Beta.dat")).size());
    QVERIFY(beta->size() > 0);
    // The time was set moments ago when the archive was made; a minute leaves room for a slow
    // machine.
    QVERIFY(qAbs(beta->lastTime().secsTo(QDateTime::currentDateTime())) < 60);
}

void TestVaultCatalogue::scanSkipsNonArchivesAndLeavesThemUntouched()
{
    QVERIFY(makeArchive(QStringLiteral("good.dat")));
    // A proper archive under a different key, so it cannot be read with the catalogue's.
    QVERIFY(makeArchive(QStringLiteral("otherkey.dat"), {}, QStringLiteral("Zz9zZ")));
    // This one and the next open with the right key but lack the description: here the row is
    // gone, there the whole table.
    QVERIFY(makeArchive(QStringLiteral("norow.dat"), {"delete from archivesInfo"}));
    QVERIFY(makeArchive(QStringLiteral("notable.dat"), {"drop table archivesInfo"}));
    QVERIFY(writeFile(vaultPath("random.dat"), QByteArray(4096, '\x5a')));
    QVERIFY(writeFile(vaultPath("empty.dat"), QByteArray()));
    QVERIFY(writeFile(vaultPath("notes.txt"), "not a database\n"));
    {
        // An unencrypted database with the right tables and a description row.
        SqliteDatabase plain;
        // The block destroys the wrapper and the database before the fingerprint is taken, so
        // nothing they do on closing can change it afterwards.
        QVERIFY(plain.open(vaultPath("plain.dat"), QString()));
        auto wrapper = std::make_unique<SqliteWrapper>(&plain);
        QVERIFY(wrapper->execute(QString::fromLatin1(ArchiveFormat::createArchivesInfo)));
        QVERIFY(wrapper->execute(QString::fromLatin1(ArchiveFormat::createItemLists)));
        QVERIFY(wrapper->execute("insert into archivesInfo values ('p','p','photo',1,'x','')"));
    }
    // A folder with an archive's name and a real archive inside: the scan must neither take the
    // folder for a file nor look into it.
    QVERIFY(QDir().mkdir(vaultPath("sub.dat")));
    QVERIFY(ArchiveFormat::create(vaultPath("sub.dat/inner.dat"), kKey, "inner", "photo"));

    // Taken once everything is written. It covers good.dat as well, so the scan may not alter the
    // archive it does list either.
    const QStringList before = vaultFingerprint();
    QTest::qWait(1100); // a rewrite would show in the modification times
    catalogue->scanVault();
    QCOMPARE(fileNames(catalogue->pcArchives()), QStringList{"good.dat"});
    QCOMPARE(vaultFingerprint(), before);
}

// Kept versions and a restore under way are archives too, but never of the vault's list.
void TestVaultCatalogue::scanSkipsVersionsAndHiddenFiles()
{
    QVERIFY(makeArchive(QStringLiteral("good.dat")));
    QVERIFY(ArchiveVersions().keep(QStringLiteral("good.dat")));
    // A valid archive under the catalogue's key, so its leading dot is all that can keep it out of
    // the list.
    QVERIFY(makeArchive(QStringLiteral(".hidden.dat")));
    catalogue->scanVault();
    QCOMPARE(fileNames(catalogue->pcArchives()), QStringList{"good.dat"});
}

void TestVaultCatalogue::scanReadsRecordValues_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QDateTime>("lastTime");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("itemCount");

    const QDateTime fixed = QDateTime::fromString(kTime, TimeText::pattern);
    // The time a record gets when the stored text cannot be parsed. It is a real time and not a
    // null one.
    const QDateTime fallback =
        QDateTime::fromString(QStringLiteral("2010-01-01 01:01:01"), TimeText::pattern);
    const QString setTime = QStringLiteral("update archivesInfo set lastTime='%1'");
    // The first value is NULL, so the same statement can run several times and add a row each
    // time. One arg() call fills both places marked %1.
    const QString addItem =
        QStringLiteral("insert into ItemLists values (NULL,-1,'%1','%1','x.txt',2,'',0,1,'')")
            .arg(kTime);

    QTest::newRow("time text") << QStringList{setTime.arg(kTime)} << "photo" << fixed << 2 << 0;
    // Blanks and tabs around the stored time are ignored.
    QTest::newRow("time with blanks")
        << QStringList{setTime.arg("  " + kTime + "\t")} << "photo" << fixed << 2 << 0;
    QTest::newRow("unparseable time")
        << QStringList{setTime.arg("06/05/2023 7:08 AM")} << "document" << fallback << 1 << 0;
    QTest::newRow("empty time") << QStringList{setTime.arg("")} << "document" << fallback << 1 << 0;
    // The kind is matched with its exact case, so "Photo" ends as 4 like the unknown "music"
    // below, while image() keeps the word as stored.
    QTest::newRow("kind in other case")
        << QStringList{setTime.arg(kTime)} << "Photo" << fixed << 4 << 0;
    QTest::newRow("unknown kind") << QStringList{setTime.arg(kTime)} << "music" << fixed << 4 << 0;
    // A missing item table counts as no items and the archive stays listed, whereas a missing
    // archivesInfo keeps it out.
    QTest::newRow("no ItemLists") << QStringList{setTime.arg(kTime), "drop table ItemLists"}
                                  << "other" << fixed << 4 << 0;
    QTest::newRow("three items") << QStringList{setTime.arg(kTime), addItem, addItem, addItem}
                                 << "sound" << fixed << 3 << 3;
    // The first row decides: the kind stays password, number 0, and the name is not "second".
    QTest::newRow("second description row ignored")
        << QStringList{setTime.arg(kTime),
                       "insert into archivesInfo values ('z','second','photo',0,'x','')"}
        << "password" << fixed << 0 << 0;
}

void TestVaultCatalogue::scanReadsRecordValues()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, kind);
    QFETCH(QDateTime, lastTime);
    QFETCH(int, type);
    QFETCH(int, itemCount);

    QVERIFY(makeArchive(QStringLiteral("one.dat"), statements, kKey, kind));
    catalogue->scanVault();
    const QList<ArchiveRecordPtr> found = catalogue->pcArchives();
    // A failed comparison leaves the function, so first() below is not called on an empty list.
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first()->name(), QStringLiteral("name of one.dat"));
    QCOMPARE(found.first()->image(), kind);
    QCOMPARE(found.first()->lastTime(), lastTime);
    QCOMPARE(kindNumber(found.first()->type()), type);
    QCOMPARE(found.first()->itemCount(), itemCount);
}

void TestVaultCatalogue::scanCreatesMissingVaultFolder()
{
    // Undoes what init prepared, so the scan meets no folder at all.
    QVERIFY(QDir(StorageFolders::vaultFolder()).removeRecursively());
    catalogue->appendPcArchive(record(QStringLiteral("stale.dat"), QDateTime()));
    // Under 022 a new folder is readable by everyone unless its maker asks for less, so the check
    // below tests the catalogue and not the user's settings. The mask belongs to the whole
    // process, so it is put back before any check can leave the function.
    const mode_t umaskBefore = umask(022);
    catalogue->scanVault();
    umask(umaskBefore);
    const QFileInfo vault(StorageFolders::vaultFolder());
    QVERIFY(vault.isDir());
    // Other local users may not even list the archives.
    QCOMPARE(vault.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    QVERIFY(catalogue->pcArchives().isEmpty());
}

void TestVaultCatalogue::loadArchiveOfMissingFileCreatesNothing()
{
    ArchiveRecord result;
    QVERIFY(!catalogue->loadArchive(vaultPath("missing.dat"), result));
    // SQLite by default creates a file that it is told to open and cannot find, so a mere look-up
    // could leave an empty archive behind.
    QVERIFY(!QFileInfo::exists(vaultPath("missing.dat")));
    QVERIFY(result.fileName().isEmpty());
}

// The scan's stores are handed out again; a store is let go of as its file is deleted, and by
// a rescan, which finds the files as they are now.
// Another folder's catalogue lists, opens and names that folder's archives only, never the
// program's vault.
void TestVaultCatalogue::worksInTheFolderItIsGiven()
{
    QTemporaryDir other;
    QVERIFY(other.isValid());
    // Both folders hold one archive under the same key, so the folder alone decides which of them
    // is listed.
    QVERIFY(makeArchive(QStringLiteral("here.dat")));
    QVERIFY(ArchiveFormat::create(other.filePath(QStringLiteral("there.dat")), kKey,
                                  QStringLiteral("there"), QStringLiteral("photo")));
    VaultCatalogue elsewhere(other.path(), kKey);
    QCOMPARE(elsewhere.folder(), other.path());
    QCOMPARE(elsewhere.filePath(QStringLiteral("x.dat")), other.path() + QStringLiteral("/x.dat"));

    elsewhere.scanVault();
    QCOMPARE(fileNames(elsewhere.pcArchives()), QStringList{"there.dat"});
    QCOMPARE(elsewhere.store(QStringLiteral("there.dat"))->path(),
             other.filePath(QStringLiteral("there.dat")));
    catalogue->scanVault();
    QCOMPARE(fileNames(catalogue->pcArchives()), QStringList{"here.dat"});
}

void TestVaultCatalogue::keepsOneStorePerArchiveUntilItsFileGoes()
{
    QVERIFY(makeArchive(QStringLiteral("a.dat")));
    QVERIFY(makeArchive(QStringLiteral("b.dat")));
    catalogue->scanVault();
    const HeldFile a(vaultPath("a.dat"));
    const HeldFile b(vaultPath("b.dat"));
    // Nobody has asked for a store yet: the scan itself leaves the archives' files held.
    QVERIFY(a.isHeld() && b.isHeld());
    const std::shared_ptr<ItemStore> kept = catalogue->store(QStringLiteral("a.dat"));
    QCOMPARE(catalogue->store(QStringLiteral("a.dat")), kept);
    // Has the store read its file, so that it is in use when it is released below.
    QVERIFY(kept->summary()->itemCount);

    // The test still holds a pointer to this store. Dropping the catalogue's own pointer would
    // therefore not free the file; the store has to be closed.
    catalogue->releaseStore(QStringLiteral("a.dat"));
    QVERIFY(!a.isHeld());
    // The old store is still alive here, so its address cannot have been reused and the comparison
    // does tell two stores apart.
    QVERIFY(catalogue->store(QStringLiteral("a.dat")) != kept);

    // Held on to, as the listed archive's store is by the selection.
    const std::shared_ptr<ItemStore> held = catalogue->store(QStringLiteral("b.dat"));
    // A deleted file lives on for as long as it is held open. The rescan has to close the store of
    // a file that is gone even though the test keeps a pointer to it.
    QVERIFY(QFile::remove(vaultPath("b.dat")));
    catalogue->scanVault();
    QVERIFY(!b.isHeld());
    QCOMPARE(fileNames(catalogue->pcArchives()), QStringList{"a.dat"});
}

void TestVaultCatalogue::lockingClosesStoresAndForgetsTheKey()
{
    QVERIFY(makeArchive(QStringLiteral("a.dat")));
    catalogue->scanVault();
    const HeldFile a(vaultPath("a.dat"));
    QVERIFY(a.isHeld());

    catalogue->forgetKey();

    QVERIFY(!a.isHeld());
    QCOMPARE(catalogue->key(), QString());
    QVERIFY(catalogue->pcArchives().isEmpty());
    ArchiveRecord read;
    // A store is still handed out after the lock, but without the key it can read nothing.
    QVERIFY(!catalogue->store(QStringLiteral("a.dat"))->readArchiveRecord(read));
    catalogue->scanVault();
    QVERIFY(catalogue->pcArchives().isEmpty());

    // The same catalogue works again once it has the key back and has scanned anew.
    catalogue->setKey(kKey);
    catalogue->scanVault();
    QCOMPARE(fileNames(catalogue->pcArchives()), QStringList{"a.dat"});
    QVERIFY(catalogue->store(QStringLiteral("a.dat"))->readArchiveRecord(read));
}

namespace {
QList<ArchiveRecordPtr> parseEntries(const Entries &entries)
{
    QList<ArchiveRecordPtr> records;
    for (const QString &entry : entries) {
        // Takes everything after the first "@". For "a@" that is an empty text, which becomes a
        // null time below.
        const QString time = entry.section(QLatin1Char('@'), 1);
        records << record(entry.section(QLatin1Char('@'), 0, 0),
                          time.isEmpty() ? QDateTime()
                                         : QDateTime::fromString(time, TimeText::pattern));
    }
    return records;
}
} // namespace

void TestVaultCatalogue::adoptArchive_data()
{
    QTest::addColumn<bool>("listedBefore");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("closing");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<int>("announced");
    const QString a = QStringLiteral("a.dat: name of a.dat (its file's size)");
    QTest::newRow("new archive added")
        << false << true << QString() << QStringList{a, "b.dat: 手机的 (its file's size)"} << 1;
    QTest::newRow("listed archive read again")
        << true << true << QString() << QStringList{a, "b.dat: 手机的 (its file's size)"} << 1;
    // The record keeps the size 0 it was given beforehand, which shows that it was left alone, and
    // nothing is announced.
    QTest::newRow("file that does not open")
        << true << false << QString() << QStringList{a, "b.dat: name of b.dat (0)"} << 0;
    QTest::newRow("locked vault") << false << true << "key" << QStringList() << 0;
    // Here the key is still at hand, so a check for the key alone would let the archive into the
    // closed list.
    QTest::newRow("archives closed for a lock, key kept")
        << false << true << "archives" << QStringList() << 0;
}

// An upload placed in the vault: its record follows the file, added when new, and the change is
// announced to the lists.
void TestVaultCatalogue::adoptArchive()
{
    QFETCH(bool, listedBefore);
    QFETCH(bool, opens);
    QFETCH(QString, closing);
    QFETCH(QStringList, listed);
    QFETCH(int, announced);
    QVERIFY(makeArchive(QStringLiteral("a.dat")));
    if (listedBefore)
        QVERIFY(makeArchive(QStringLiteral("b.dat")));
    catalogue->scanVault();
    // The size 0 is a mark: a record that is read again shows its file's size, an untouched one
    // still shows 0.
    if (listedBefore)
        catalogue->changeArchive(QStringLiteral("b.dat"),
                                 [](ArchiveRecord &record) { record.setSize(0); });
    // The spies start after the change above, so they count what adoptArchive announces and
    // nothing earlier.
    QSignalSpy added(catalogue.get(), &VaultCatalogue::archiveAdded);
    QSignalSpy changed(catalogue.get(), &VaultCatalogue::archiveChanged);
    const QString placed = vaultPath(QStringLiteral(".placed"));
    if (opens)
        QVERIFY(ArchiveFormat::create(placed, kKey, QStringLiteral("手机的"),
                                      QStringLiteral("document")));
    else
        QVERIFY(writeFile(placed, QByteArray(4096, 'x')));
    // QFile::rename does not replace an existing file, so the old one goes first. The result is
    // ignored because there is no b.dat in the rows where it is new.
    QFile::remove(vaultPath(QStringLiteral("b.dat")));
    QVERIFY(QFile::rename(placed, vaultPath(QStringLiteral("b.dat"))));
    // The vault closes after the file has been placed and before it is adopted, so the call below
    // meets a file it could otherwise list.
    if (closing == QLatin1String("key"))
        catalogue->forgetKey();
    else if (closing == QLatin1String("archives"))
        catalogue->closeArchives();

    catalogue->adoptArchive(QStringLiteral("b.dat"));
    QCOMPARE(described(catalogue->pcArchives()), listed);
    // One announcement in all, and the next line checks which: a new archive gives added 1 and
    // changed 0, a listed one added 0 and changed 1.
    QCOMPARE(added.count() + changed.count(), announced);
    QCOMPARE(added.count(), announced > 0 && !listedBefore ? 1 : 0);
}

void TestVaultCatalogue::scanIsNeverEnteredTwice_data()
{
    QTest::addColumn<bool>("keyGoes");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("a scan started inside it") << false << QStringList{"a.dat", "b.dat"};
    QTest::newRow("the key let go of inside it") << true << QStringList();
}

// A scan lets events through; what runs among them cancels it rather than adding to it, so that
// no archive is listed twice.
void TestVaultCatalogue::scanIsNeverEnteredTwice()
{
    QFETCH(bool, keyGoes);
    QFETCH(QStringList, listed);
    QVERIFY(makeArchive(QStringLiteral("a.dat")));
    QVERIFY(makeArchive(QStringLiteral("b.dat")));
    // A timer of zero waits until events are next processed. The scan below does that, so the
    // lambda runs in the middle of it.
    QTimer::singleShot(0, catalogue.get(), [this, keyGoes] {
        if (keyGoes)
            catalogue->forgetKey();
        else
            catalogue->scanVault();
    });
    catalogue->scanVault();
    // If both scans went on adding, a name would turn up twice; if the key is gone, even what the
    // outer scan had already found must not stay.
    QCOMPARE(fileNames(catalogue->pcArchives()), listed);
}

void TestVaultCatalogue::storeChangeIsAnnouncedOnce_data()
{
    QTest::addColumn<QString>("what");
    for (const char *what : {"add text", "add texts", "rename item", "update text", "rewrite entry",
                             "remove item", "remove missing item", "compact", "rename archive"})
        QTest::newRow(what) << QString::fromLatin1(what);
}

// Each change committed through the catalogue's store is announced once, item first, then the
// archive, whose record then holds the file's figures; the items announced are as stored.
void TestVaultCatalogue::storeChangeIsAnnouncedOnce()
{
    QFETCH(QString, what);
    // An old time in the file makes the new one visible. Stored times hold whole seconds, so a
    // change made within the second of the creation would look like none.
    const QString old = QStringLiteral("'2011-02-03 04:05:06'");
    QVERIFY(makeArchive(QStringLiteral("a.dat"),
                        {QStringLiteral("update archivesInfo set LastTime=") + old}));
    // The set-up uses a store of its own, outside the catalogue, and closes it before the scan. It
    // creates items 1 and 2, the ids that change() counts on.
    const std::shared_ptr<ItemStore> setUp = std::make_shared<ItemStore>(vaultPath("a.dat"), kKey);
    QVERIFY(addedItemId(setUp->addText("1", "one.txt", QString())) == 1);
    QVERIFY(addedItemId(setUp->addText("2", "two.pass", QString())) == 2);
    setUp->close();
    catalogue->scanVault();
    // This pointer is kept across the change, so the figures below prove that the listed record
    // itself is updated and not replaced by another.
    const ArchiveRecordPtr listed = catalogue->archive(QStringLiteral("a.dat"));
    QVERIFY(listed);
    const std::shared_ptr<ItemStore> store = catalogue->store(QStringLiteral("a.dat"));
    Announcements announced(*catalogue);

    QStringList expected = change(*store, what);
    // Tells a change that failed from one that rightly announces no item, as both would otherwise
    // give an empty list.
    QVERIFY(!expected.contains(QStringLiteral("not committed")));

    // The archive comes last in each case. For "compact", "rename archive" and the missing item it
    // is the one line expected.
    expected << QStringLiteral("archive a.dat");
    QCOMPARE(announced.heard, expected);
    QCOMPARE(figures(*listed), fileFigures(QStringLiteral("a.dat")));
    QVERIFY(listed->lastTime() > TimeText::timeOf(QStringLiteral("2011-02-03 04:05:06")));
    // Runs over nothing when the change added or altered no item. A record announced before the
    // final values were written would differ here in size or time.
    for (const ItemRecord &item : announced.items) {
        const std::optional<ItemRecord> stored = store->record(item.itemId());
        // Ends the test before an empty optional is dereferenced.
        QVERIFY(stored);
        QCOMPARE(item.name(), stored->name());
        QCOMPARE(item.size(), stored->size());
        QCOMPARE(item.lastTime(), stored->lastTime());
        QCOMPARE(item.type(), stored->type());
    }
}

void TestVaultCatalogue::failedChangeIsNotAnnounced()
{
    QVERIFY(makeArchive(QStringLiteral("a.dat")));
    catalogue->scanVault();
    const QString before = figures(*catalogue->archive(QStringLiteral("a.dat")));
    Announcements announced(*catalogue);

    // The archive has no items, so id 5 matches none. Renaming or updating a missing item fails,
    // unlike removing one.
    QVERIFY(!catalogue->store(QStringLiteral("a.dat"))->rename(5, QStringLiteral("x")));
    QVERIFY(!catalogue->store(QStringLiteral("a.dat"))->updateText(5, QStringLiteral("x")));

    QCOMPARE(announced.heard, QStringList());
    // The figures include the last time, so a failed change must not move that either.
    QCOMPARE(figures(*catalogue->archive(QStringLiteral("a.dat"))), before);
}

// An archive the catalogue does not list (not scanned, or being created) is in no list.
void TestVaultCatalogue::unlistedArchiveIsNotAnnounced()
{
    QVERIFY(makeArchive(QStringLiteral("a.dat")));
    Announcements announced(*catalogue);

    // The catalogue hands out a working store for a file it has not listed, and the item is really
    // added; the announcement alone is withheld.
    QVERIFY(addedItemId(
                catalogue->store(QStringLiteral("a.dat"))->addText("1", "one.txt", QString())) > 0);

    QCOMPARE(announced.heard, QStringList());
    QVERIFY(catalogue->pcArchives().isEmpty());
}

void TestVaultCatalogue::createdArchiveIsListedWithItsFigures_data()
{
    QTest::addColumn<int>("items");
    QTest::newRow("empty") << 0;
    QTest::newRow("filled") << 3;
}

void TestVaultCatalogue::createdArchiveIsListedWithItsFigures()
{
    QFETCH(int, items);
    Announcements announced(*catalogue);
    int filled = 0;
    // Receives the path of the archive being made and opens a store of its own there, which is
    // destroyed on return.
    const auto fill = [&](const QString &path) {
        ItemStore store(path, catalogue->key());
        // Each successful add counts as one, so the row with three items ends with filled at 3.
        for (int i = 0; i < items; ++i)
            filled +=
                addedItemId(store.addText("t", QStringLiteral("%1.txt").arg(i), QString())) > 0;
        return true;
    };

    // The empty row passes no function at all, so creating an archive without a filling step is
    // tested too.
    const QString fileName =
        catalogue->createArchive(QStringLiteral("照片"), ArchiveKind::Photo,
                                 items > 0 ? std::function<bool(const QString &)>(fill) : nullptr);

    QVERIFY(!fileName.isEmpty());
    QCOMPARE(filled, items);
    // The items put in while filling are not announced one by one; the new archive is announced
    // once, already complete.
    QCOMPARE(announced.heard, QStringList{QStringLiteral("new archive ") + fileName});
    QCOMPARE(fileNames(catalogue->pcArchives()), QStringList{fileName});
    const ArchiveRecordPtr created = catalogue->archive(fileName);
    QCOMPARE(figures(*created), fileFigures(fileName));
    QCOMPARE(created->itemCount(), items);
    QCOMPARE(created->type(), ArchiveKind::Photo);
    QCOMPARE(created->needSyn(), 1);

    // Its store is followed from the start.
    QVERIFY(catalogue->store(fileName)->setArchiveName(QStringLiteral("改名")));
    // No scan comes between: the record fetched before the renaming shows the new name.
    QCOMPARE(created->name(), QStringLiteral("改名"));
}

void TestVaultCatalogue::createdArchiveThatCannotBeFilledLeavesNothing()
{
    Announcements announced(*catalogue);
    bool called = false;
    QVERIFY(catalogue
                ->createArchive(QStringLiteral("x"), ArchiveKind::Password,
                                [&](const QString &path) {
                                    called = true;
                                    ItemStore store(path, catalogue->key());
                                    // The add succeeds and gives a positive id, so the comparison
                                    // is false and the filling reports failure although the file
                                    // already holds an item.
                                    return addedItemId(store.addText("t", "t.txt", QString())) < 0;
                                })
                .isEmpty());
    QVERIFY(called);
    // Hidden entries are listed too, so a working file under a dotted name would also show up as
    // left behind.
    QCOMPARE(QDir(StorageFolders::vaultFolder())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());

    VaultCatalogue locked(StorageFolders::vaultFolder(), ArchiveKey());
    called = false;
    QVERIFY(locked
                .createArchive(QStringLiteral("x"), ArchiveKind::Password,
                               [&](const QString &) {
                                   called = true;
                                   return true;
                               })
                .isEmpty());
    // Without a key the creation has to stop before the filling step, which would otherwise write
    // into an archive nobody can open.
    QVERIFY(!called);
    QCOMPARE(announced.heard, QStringList());
    QVERIFY(catalogue->pcArchives().isEmpty());
}

void TestVaultCatalogue::compare_data()
{
    QTest::addColumn<Entries>("phone");
    QTest::addColumn<Entries>("pc");
    QTest::addColumn<QStringList>("expected"); // "name=result", in map order

    // The two times lie one second apart, the smallest difference the text form can hold.
    const QString t1 = "@2023-01-01 10:00:00";
    const QString t2 = "@2023-01-01 10:00:01";
    // The numbers used in this table: 0 the same, 1 on the phone only, 2 on the PC only, 3 newer
    // on the phone, 4 newer on the PC.
    QTest::newRow("same") << Entries{"a" + t1} << Entries{"a" + t1} << QStringList{"a=0"};
    QTest::newRow("phone only") << Entries{"a" + t1} << Entries{} << QStringList{"a=1"};
    QTest::newRow("pc only") << Entries{} << Entries{"a" + t1} << QStringList{"a=2"};
    QTest::newRow("phone newer") << Entries{"a" + t2} << Entries{"a" + t1} << QStringList{"a=3"};
    QTest::newRow("pc newer") << Entries{"a" + t1} << Entries{"a" + t2} << QStringList{"a=4"};
    QTest::newRow("null phone time is older")
        << Entries{"a@"} << Entries{"a" + t1} << QStringList{"a=4"};
    QTest::newRow("null pc time is older")
        << Entries{"a" + t1} << Entries{"a@"} << QStringList{"a=3"};
    QTest::newRow("two null times are equal")
        << Entries{"a@"} << Entries{"a@"} << QStringList{"a=0"};
    // Names are compared with their case, so this is two archives, each on one side only, although
    // the times match.
    QTest::newRow("names differing in case")
        << Entries{"A.dat" + t1} << Entries{"a.dat" + t1} << QStringList{"A.dat=1", "a.dat=2"};
    // The second entry's earlier time replaces the first, so the PC's copy is newer and the result
    // is 4. Had the first entry won, the times would match and give 0.
    QTest::newRow("later phone duplicate wins")
        << Entries{"a" + t2, "a" + t1} << Entries{"a" + t2} << QStringList{"a=4"};
    // Each list has its own order, while the result is ordered by name: b is newer on the phone, c
    // is equal, d is on the PC only and e on the phone only.
    QTest::newRow("mixed") << Entries{"c" + t1, "b" + t2, "e" + t1}
                           << Entries{"d" + t1, "b" + t1, "c" + t1}
                           << QStringList{"b=3", "c=0", "d=2", "e=1"};
}

void TestVaultCatalogue::compare()
{
    QFETCH(Entries, phone);
    QFETCH(Entries, pc);
    QFETCH(QStringList, expected);

    // The records have no files behind them, so the comparison has to work from the two lists
    // alone.
    for (const ArchiveRecordPtr &entry : parseEntries(pc))
        catalogue->appendPcArchive(entry);
    QStringList actual;
    const QMap<QString, CompareResult> map = catalogue->compareWith(parseEntries(phone));
    // QMap goes through its keys in ascending order, so the result can be compared as a plain
    // list.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        actual << it.key() + QLatin1Char('=') + QString::number(kindNumber(it.value()));
    QCOMPARE(actual, expected);
}

void TestVaultCatalogue::indexOfArchive_data()
{
    QTest::addColumn<QStringList>("pc");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("expected");

    const QStringList some{"a.dat", "b.dat", "c.dat"};
    QTest::newRow("empty list") << QStringList{} << "a.dat" << -1;
    QTest::newRow("last") << some << "c.dat" << 2;
    QTest::newRow("other case") << some << "B.dat" << -1;
    QTest::newRow("first duplicate") << QStringList{"x", "b.dat", "b.dat"} << "b.dat" << 1;
    // The look-up compares whole file names and does not strip a folder from what it is given.
    QTest::newRow("full path is not a name") << some << "data/a.dat" << -1;
}

void TestVaultCatalogue::indexOfArchive()
{
    QFETCH(QStringList, pc);
    QFETCH(QString, fileName);
    QFETCH(int, expected);

    // Null times are enough here, as the look-up goes by name.
    for (const QString &name : pc)
        catalogue->appendPcArchive(record(name, QDateTime()));
    QCOMPARE(catalogue->indexOfArchive(fileName), expected);
}

QTEST_MAIN(TestVaultCatalogue)
#include "tst_vaultcatalogue.moc"
