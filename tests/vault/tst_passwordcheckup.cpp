// The check-up over every archive of the vault: weak, reused, old and empty passwords, and
// nothing else.

#include "ArchiveFormat.h"
#include "ItemStore.h"
#include "PasswordCheckup.h"
#include "PasswordEntry.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StorageFolders.h"
#include "TestFolders.h"
#include "VaultCatalogue.h"

#include <QDir>
#include <QTest>

namespace {
const QString archiveKey = QStringLiteral("Ch3ck");
const QString strongA = QStringLiteral("vX9#qL2!mZ7&wR4$tB8^");
const QString strongB = QStringLiteral("N5%hJ8*eP3@yK6(cU1)s");
const QString strongC = QStringLiteral("Wq4]fD7{gH2}aS9<zM5>");
const QString shared = QStringLiteral("Gq7!rT2#xW9$kL4&pV6*");

int addEntry(const QString &fileName, const QString &title, const QString &password)
{
    ItemStore store(StorageFolders::vaultFile(fileName), archiveKey);
    const std::optional<ItemRecord> added = store.addText(
        PasswordEntry{password, QString()}.toContent(), PasswordEntry::itemName(title), QString());
    return added ? added->itemId() : -1;
}
} // namespace

class TestPasswordCheckup : public QObject
{
    Q_OBJECT
private slots:
    void findsWeakReusedOldAndEmptyOnly();
};

void TestPasswordCheckup::findsWeakReusedOldAndEmptyOnly()
{
    TestFolders::resetVaultAndTemp();
    QVERIFY(QDir().mkpath(StorageFolders::vaultFolder()));
    for (const char *name : {"a.dat", "b.dat"})
        QVERIFY(ArchiveFormat::create(StorageFolders::vaultFile(QLatin1String(name)), archiveKey,
                                      QLatin1String(name).left(1), QStringLiteral("password")));
    QVERIFY(addEntry("a.dat", "strong", strongA) > 0);
    QVERIFY(addEntry("a.dat", "weak", "password1") > 0);
    QVERIFY(addEntry("a.dat", "shared here", shared) > 0);
    QVERIFY(addEntry("a.dat", "empty", QString()) > 0);
    const int old = addEntry("a.dat", "old", strongB);
    QVERIFY(ItemStore(StorageFolders::vaultFile("a.dat"), archiveKey)
                .addText("password1", "weak words.txt", QString()));
    QVERIFY(addEntry("b.dat", "shared there", shared) > 0);
    QVERIFY(addEntry("b.dat", "fine", strongC) > 0);
    {
        SqliteDatabase database;
        QVERIFY(database.open(StorageFolders::vaultFile("a.dat"), archiveKey));
        QVERIFY(SqliteWrapper(&database).execute(
            QStringLiteral("update ItemLists set LastTime='2020-03-01 08:00:00' where ItemID=") +
            QString::number(old)));
    }
    VaultCatalogue catalogue(StorageFolders::vaultFolder(), archiveKey);
    catalogue.scanVault();

    PasswordCheckup checkup;
    QVERIFY(checkup.run(catalogue, QDateTime(QDate(2026, 6, 1), QTime(12, 0))));
    QStringList found;
    for (const PasswordCheckup::Finding &finding : checkup.findings)
        found << finding.archiveName + " " + finding.title + ": " +
                     PasswordCheckup::reasonText(finding.reasons);
    found.sort();
    QCOMPARE(found,
             (QStringList{"a empty: 空密码", "a old: 超过一年未修改", "a shared here: 重复使用",
                          "a weak: 弱密码", "b shared there: 重复使用"}));
    QCOMPARE(checkup.summary(),
             QStringLiteral("共检查 7 条密码：空 1 条，弱 1 条，重复 2 条，超过一年未修改 1 条"));
    checkup.clear();
    QVERIFY(checkup.findings.isEmpty());
}

QTEST_GUILESS_MAIN(TestPasswordCheckup)
#include "tst_passwordcheckup.moc"
