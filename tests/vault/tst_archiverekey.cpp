// Re-encrypting one archive: the export into a new file under another key, and the safe
// replacement of the archive by it, which leaves the old file untouched whenever it fails.

#include "AddedItem.h"
#include "ArchiveFormat.h"
#include "ArchiveRekey.h"
#include "ItemStore.h"
#include "SmallDisk.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StorageFolders.h"
#include "TestFolders.h"
#include "VaultCheck.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

namespace {
const QString oldKey = QStringLiteral("Tx4hW");
// Spaces, single quotes and non-ASCII letters make this key depend on correct SQL quoting and on
// one text encoding throughout, also when the sqlcipher shell gets it as a literal.
const QString newKey = QStringLiteral("correct horse 'battery' 主密码");

QString vaultPath(const QString &fileName)
{
    return StorageFolders::vaultFolder() + QLatin1Char('/') + fileName;
}

// Text that does not shrink: the archive grows by about its length.
QString noise(int length)
{
    // Base64 turns 3 bytes into 4 characters, so this gives more text than needed: 100 bytes
    // become 136 characters, cut to 100. The result is plain ASCII, so fromLatin1() loses nothing.
    QByteArray bytes(length, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(QRandomGenerator::global()->generate());
    return QString::fromLatin1(bytes.toBase64().left(length));
}

// Adds two items, the count the sqlcipher shell has to report later. The store is destroyed on
// return, before a caller reads the file's bytes.
bool makeArchive(const QString &path, int contentSize)
{
    if (!ArchiveFormat::create(path, oldKey, QStringLiteral("账户"), QStringLiteral("password")))
        return false;
    ItemStore store(path, oldKey);
    return addedItemId(store.addText(noise(contentSize), QStringLiteral("a.txt"), QString())) > 0 &&
           addedItemId(store.addText(QStringLiteral("第二"), QStringLiteral("b.pass"), QString())) >
               0;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList hiddenEntries()
{
    return QDir(StorageFolders::vaultFolder())
        .entryList({QStringLiteral(".*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

qint64 headerField(const QString &path, const QString &key, const QString &field)
{
    SqliteDatabase database;
    if (!database.open(path, key))
        return -1;
    SqliteWrapper wrapper(&database);
    return wrapper.execute(QStringLiteral("PRAGMA ") + field) && wrapper.next()
               ? wrapper.value(0).toLongLong()
               : -1;
}

// Leaves a database that still opens but lacks the row describing the archive, so an export of it
// can succeed while the check of the copy fails.
bool removeDescriptionRow(const QString &path)
{
    SqliteDatabase database;
    if (!database.open(path, oldKey))
        return false;
    SqliteWrapper wrapper(&database);
    return wrapper.execute(QStringLiteral("delete from archivesInfo")) && !wrapper.stepFailed();
}

// SQLite keeps both numbers in the database header, outside the tables, so copying the tables
// alone would drop them. They default to 0, which tells a copy that lost them from one with 3 and
// 7.
bool setHeaderFields(const QString &path)
{
    SqliteDatabase database;
    if (!database.open(path, oldKey))
        return false;
    SqliteWrapper wrapper(&database);
    return wrapper.execute(QStringLiteral("PRAGMA user_version = 3")) &&
           wrapper.execute(QStringLiteral("PRAGMA application_id = 7"));
}

enum class Fault
{
    WrongOldKey,
    EmptyNewKey,
    ExportNameTaken,
    FullDisk,
    CopyNotWhole,
};
} // namespace

Q_DECLARE_METATYPE(Fault)

class TestArchiveRekey : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again before every data row, so no row
    // sees another's files.
    void init() { TestFolders::resetVaultAndTemp(); }

    void exportHoldsTheArchiveUnderTheNewKeyOnly();
    void exportNeverOverwrites();
    void reencryptReplacesTheArchive();
    void failureLeavesTheArchiveByteForByte_data();
    void failureLeavesTheArchiveByteForByte();
};

void TestArchiveRekey::exportHoldsTheArchiveUnderTheNewKeyOnly()
{
    QDir().mkpath(StorageFolders::vaultFolder());
    const QString source = vaultPath(QStringLiteral("a.dat"));
    const QString target = vaultPath(QStringLiteral("copy.dat"));
    QVERIFY(makeArchive(source, 4096));
    QVERIFY(setHeaderFields(source));
    const QByteArray before = contentOf(source);

    QVERIFY(ArchiveRekey::exportCopy(source, oldKey, target, newKey));

    QCOMPARE(VaultCheck::contentDigest(target, newKey), VaultCheck::contentDigest(source, oldKey));
    // Two empty digests would compare equal too, so the line above proves something only together
    // with this one.
    QVERIFY(!VaultCheck::contentDigest(target, newKey).isEmpty());
    QVERIFY(!ArchiveFormat::opensWith(target, oldKey));
    QCOMPARE(headerField(target, newKey, QStringLiteral("user_version")), qint64(3));
    QCOMPARE(headerField(target, newKey, QStringLiteral("application_id")), qint64(7));
    QCOMPARE(TestFolders::modeBits(target), 0600);
    QCOMPARE(contentOf(source), before);
}

void TestArchiveRekey::exportNeverOverwrites()
{
    QDir().mkpath(StorageFolders::vaultFolder());
    const QString source = vaultPath(QStringLiteral("a.dat"));
    const QString target = vaultPath(QStringLiteral("b.dat"));
    QVERIFY(makeArchive(source, 100));
    QVERIFY(makeArchive(target, 100));
    const QByteArray before = contentOf(target);

    // The target is a whole archive under the old key, so what stands in the way here is the taken
    // name, and its bytes must stay as they were.
    QVERIFY(!ArchiveRekey::exportCopy(source, oldKey, target, newKey));
    QCOMPARE(contentOf(target), before);
}

void TestArchiveRekey::reencryptReplacesTheArchive()
{
    QDir().mkpath(StorageFolders::vaultFolder());
    const QString archive = vaultPath(QStringLiteral("a.dat"));
    QVERIFY(makeArchive(archive, 64 * 1024));
    // Has to be taken now: after the re-encryption the archive no longer opens with the old key,
    // and its random content cannot be rebuilt.
    const QByteArray digest = VaultCheck::contentDigest(archive, oldKey);
    // What a killed run left under the export's name is no reason to fail.
    QFile stale(ArchiveRekey::exportPath(archive));
    QVERIFY(stale.open(QIODevice::WriteOnly) && stale.write("half an export") > 0);
    stale.close();

    QVERIFY(ArchiveRekey::reencrypt(archive, oldKey, newKey));

    QCOMPARE(VaultCheck::contentDigest(archive, newKey), digest);
    QCOMPARE(VaultCheck::integrityOf(archive, newKey), QStringLiteral("ok"));
    QVERIFY(!ArchiveFormat::opensWith(archive, oldKey));
    QCOMPARE(TestFolders::modeBits(archive), 0600);
    QCOMPARE(hiddenEntries(), QStringList());
    int exitCode = -1;
    // A separate program opens the file with the same key text, so the result does not rest on
    // this program's own way of setting the key.
    const QString shell = TestFolders::runSqlcipherShell(
        archive,
        QStringLiteral("PRAGMA key = %1;\nselect count(*) from ItemLists;\n")
            .arg(TestFolders::quotedLiteral(newKey)),
        &exitCode);
    QCOMPARE(exitCode, 0);
    QCOMPARE(shell.trimmed(), QStringLiteral("2"));
}

void TestArchiveRekey::failureLeavesTheArchiveByteForByte_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("wrong old key") << Fault::WrongOldKey;
    QTest::newRow("empty new key") << Fault::EmptyNewKey;
    QTest::newRow("export name taken by a folder") << Fault::ExportNameTaken;
    QTest::newRow("full disk") << Fault::FullDisk;
    // The export itself succeeds: only the check of the copy under the new key stops it.
    QTest::newRow("copy is no whole archive") << Fault::CopyNotWhole;
}

void TestArchiveRekey::failureLeavesTheArchiveByteForByte()
{
    QFETCH(Fault, fault);
    std::unique_ptr<SmallDisk> disk;
    if (fault == Fault::FullDisk) {
        // The disk must be in place before the folder and the archive are made, so that they lie
        // on it. The pointer is declared outside the if block to keep it until the last check.
        disk = std::make_unique<SmallDisk>(StorageFolders::vaultFolder(), 4 * 1024 * 1024);
        if (!disk->error().isEmpty())
            QSKIP(qPrintable(QStringLiteral("cannot mount a small disk here: ") + disk->error()));
    }
    QDir().mkpath(StorageFolders::vaultFolder());
    const QString archive = vaultPath(QStringLiteral("a.dat"));
    QVERIFY(makeArchive(archive, 1024 * 1024));
    if (fault == Fault::CopyNotWhole)
        QVERIFY(removeDescriptionRow(archive));
    // The snapshot follows removeDescriptionRow(), which itself changes the file.
    const QByteArray before = contentOf(archive);
    if (fault == Fault::ExportNameTaken)
        QVERIFY(QDir().mkpath(ArchiveRekey::exportPath(archive)));
    // The copy needs about 1 MiB, the length of the random text, and finds 256 KiB. Filling the
    // disk earlier would already stop makeArchive().
    if (fault == Fault::FullDisk)
        QVERIFY(disk->leaveFree(256 * 1024));
    // Read after the faults are set up, so a folder standing at the export's name counts as
    // expected and only what reencrypt() adds or removes shows.
    const QStringList hiddenBefore = hiddenEntries();

    const QString usedKey = fault == Fault::WrongOldKey ? QStringLiteral("wrong") : oldKey;
    const QString usedNewKey = fault == Fault::EmptyNewKey ? QString() : newKey;
    QVERIFY(!ArchiveRekey::reencrypt(archive, usedKey, usedNewKey));

    QCOMPARE(contentOf(archive), before);
    QCOMPARE(hiddenEntries(), hiddenBefore);
    QCOMPARE(VaultCheck::integrityOf(archive, oldKey), QStringLiteral("ok"));
}

int main(int argc, char *argv[])
{
    // Entered before the application object exists, which QTEST_MAIN would create first; hence the
    // main written out here.
    SmallDisk::enterPrivateMountNamespace();
    QCoreApplication app(argc, argv);
    TestArchiveRekey test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_archiverekey.moc"
