// A vault folder that also holds cut-off archives, empty files and files that are no archive at
// all (a copy broken off half-way, a stray download, a file of another program): the scan
// lists exactly the good archives and changes no file.

#include "AddedItem.h"
#include "ArchiveFormat.h"
#include "ItemStore.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StorageFolders.h"
#include "TestFolders.h"
#include "VaultCatalogue.h"
#include "VaultCheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>
#include <memory>

namespace {
const QString key = QStringLiteral("Hv3sTl");

QString vaultPath(const QString &fileName)
{
    return StorageFolders::vaultFolder() + QLatin1Char('/') + fileName;
}

bool writeFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(vaultPath(fileName));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &fileName)
{
    QFile file(vaultPath(fileName));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A good archive of many pages: a few items with some kilobytes of text each.
bool makeArchive(const QString &fileName)
{
    const QString path = vaultPath(fileName);
    if (!ArchiveFormat::create(path, key, QStringLiteral("文件夹 ") + fileName,
                               QStringLiteral("document")))
        return false;
    for (int item = 0; item < 4; ++item) {
        const QString text = QString(8000, QChar(u'密' + item));
        if (addedItemId(ItemStore(path, key).addText(text, QStringLiteral("n%1.txt").arg(item),
                                                     QString())) <= 0)
            return false;
    }
    return true;
}

// A database of another program: no key, but the same tables and a description row.
bool makeForeignDatabase(const QString &fileName)
{
    SqliteDatabase plain;
    if (!plain.open(vaultPath(fileName), QString()))
        return false;
    auto wrapper = std::make_unique<SqliteWrapper>(&plain);
    return wrapper->execute(QString::fromLatin1(ArchiveFormat::createArchivesInfo)) &&
           wrapper->execute(QString::fromLatin1(ArchiveFormat::createItemLists)) &&
           wrapper->execute(QStringLiteral(
               "insert into archivesInfo values ('x.dat','x','photo',1,'2020-01-01 00:00:00','')"));
}

// Moves every modification time into the past, so that any write during the scan shows.
bool ageEntries()
{
    const QDateTime past = QDateTime::currentDateTime().addDays(-3);
    QDirIterator it(StorageFolders::vaultFolder(), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly) ||
            !file.setFileTime(past, QFileDevice::FileModificationTime))
            return false;
    }
    return true;
}

// Every entry below the vault folder with its size, modification time and checksum.
QStringList vaultFingerprint()
{
    QStringList lines;
    QDirIterator it(StorageFolders::vaultFolder(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QFile file(info.filePath());
        const QByteArray sum =
            info.isFile() && file.open(QIODevice::ReadOnly)
                ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex()
                : QByteArray();
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(info.filePath())
                     .arg(info.size())
                     .arg(info.lastModified().toString(Qt::ISODateWithMs),
                          QString::fromLatin1(sum));
    }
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
} // namespace

class TestHostileVault : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void scanListsOnlyGoodArchives_data();
    void scanListsOnlyGoodArchives();
};

void TestHostileVault::init()
{
    TestFolders::resetVaultAndTemp();
    QVERIFY(QDir().mkpath(StorageFolders::vaultFolder()));
}

// Each row cuts a copy of a good archive at another place; the empty and foreign files are
// there every time.
void TestHostileVault::scanListsOnlyGoodArchives_data()
{
    // The copy keeps share of the archive's bytes, plus offset.
    QTest::addColumn<double>("share");
    QTest::addColumn<int>("offset");
    QTest::newRow("inside the header") << 0.0 << 10;
    QTest::newRow("after the first page") << 0.0 << 1024;
    QTest::newRow("half-way") << 0.5 << 0;
    QTest::newRow("last page cut short") << 1.0 << -100;
    // Only padding is lost, so the pages still read: the file is refused for being cut off.
    QTest::newRow("one byte short") << 1.0 << -1;
}

void TestHostileVault::scanListsOnlyGoodArchives()
{
    QFETCH(double, share);
    QFETCH(int, offset);
    const QStringList good = {QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9.dat"),
                              QStringLiteral("Photos.dat")};
    for (const QString &name : good)
        QVERIFY(makeArchive(name));
    const QByteArray whole = readFile(good.first());
    QVERIFY(writeFile(QStringLiteral("cut.dat"), whole.left(int(whole.size() * share) + offset)));
    QVERIFY(writeFile(QStringLiteral("empty.dat"), QByteArray()));
    QVERIFY(writeFile(QStringLiteral("noise.dat"), QByteArray(4096, '\xa5')));
    QVERIFY(writeFile(QStringLiteral("readme.txt"), "这不是保险箱\n"));
    QVERIFY(makeForeignDatabase(QStringLiteral("foreign.dat")));
    QVERIFY(ageEntries());
    const QStringList before = vaultFingerprint();
    const VaultCheck check(key);
    for (const QString &name : good)
        QVERIFY(check.archives().contains(name));

    VaultCatalogue catalogue(StorageFolders::vaultFolder(), key);
    catalogue.scanVault();

    QCOMPARE(fileNames(catalogue.pcArchives()), good);
    QCOMPARE(vaultFingerprint(), before);
    QCOMPARE(check.faults(), QStringList());
    QCOMPARE(check.changedArchives(), QStringList());
}

QTEST_MAIN(TestHostileVault)
#include "tst_hostilevault.moc"
