// The check-up over every archive of the vault: weak, reused, old and empty passwords, and
// nothing else.

#include "ArchiveFormat.h"
#include "ItemStore.h"
#include "PasswordCheckup.h"
#include "PasswordEntry.h"
#include "PasswordGenerator.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StorageFolders.h"
#include "TestFolders.h"
#include "TimeText.h"
#include "VaultCatalogue.h"

#include <QDir>
#include <QTest>

namespace {
const QString archiveKey = QStringLiteral("Ch3ck");
// These three and shared have to stay strong and different from one another: the expectations
// below report none of them as weak, and only shared as reused.
const QString strongA = QStringLiteral("vX9#qL2!mZ7&wR4$tB8^");
const QString strongB = QStringLiteral("N5%hJ8*eP3@yK6(cU1)s");
const QString strongC = QStringLiteral("Wq4]fD7{gH2}aS9<zM5>");
const QString shared = QStringLiteral("Gq7!rT2#xW9$kL4&pV6*");
// A fixed moment handed to the check-up, so that the ages of entries dated by setLastTime do not
// depend on the day the tests run.
const QDateTime checkupTime(QDate(2026, 6, 1), QTime(12, 0));

// A new vault holding an empty password archive for each name ("a.dat" is named "a").
void makeVault(const QStringList &fileNames)
{
    TestFolders::resetVaultAndTemp();
    QVERIFY(QDir().mkpath(StorageFolders::vaultFolder()));
    for (const QString &fileName : fileNames)
        QVERIFY(ArchiveFormat::create(StorageFolders::vaultFile(fileName), archiveKey,
                                      fileName.left(1), QStringLiteral("password")));
}

// Stores the content as given, which lets a test write forms that PasswordEntry would not produce.
// Gives the new item's id, or -1 if the store refused it, so callers test for more than 0.
int addContent(const QString &fileName, const QString &title, const QString &content)
{
    ItemStore store(StorageFolders::vaultFile(fileName), archiveKey);
    const std::optional<ItemRecord> added =
        store.addText(content, PasswordEntry::itemName(title), QString());
    return added ? added->itemId() : -1;
}

// Goes through PasswordEntry to build the content, with an empty description; an empty password is
// allowed.
int addEntry(const QString &fileName, const QString &title, const QString &password)
{
    return addContent(fileName, title, PasswordEntry{password, QString()}.toContent());
}

// Writes the time straight into the item's row, since the tests need entries last changed in the
// past. The text comes from TimeText, the same form in which stored times are read. The update
// runs only if the archive opened.
bool setLastTime(const QString &fileName, int itemId, const QDateTime &time)
{
    SqliteDatabase database;
    return database.open(StorageFolders::vaultFile(fileName), archiveKey) &&
           SqliteWrapper(&database).execute(
               QStringLiteral("update ItemLists set LastTime='%1' where ItemID=%2")
                   .arg(TimeText::of(time))
                   .arg(itemId));
}

// What a check-up of the vault at checkupTime finds, by title.
QHash<QString, PasswordCheckup::Reasons> checkupFindings()
{
    VaultCatalogue catalogue(StorageFolders::vaultFolder(), archiveKey);
    // The scan has to come after the last change to the vault and before the run, which takes its
    // archives from the catalogue.
    catalogue.scanVault();
    PasswordCheckup checkup;
    QHash<QString, PasswordCheckup::Reasons> found;
    if (!checkup.run(catalogue, checkupTime))
        return found;
    // Keyed by title alone, so titles must be unique across the whole vault: a second finding with
    // the same title would replace the first.
    for (const PasswordCheckup::Finding &finding : checkup.findings)
        found.insert(finding.title, finding.reasons);
    return found;
}

// What the check-up finds in the one entry of a vault, last changed at lastTime.
PasswordCheckup::Reasons reasonsOfOnlyEntry(const QString &password, const QDateTime &lastTime)
{
    makeVault({QStringLiteral("a.dat")});
    const int itemId = addEntry(QStringLiteral("a.dat"), QStringLiteral("only"), password);
    // All bits set is a value no caller expects, so a failed setup fails the caller's comparison
    // instead of looking like an entry with no reasons.
    if (itemId < 0 || !setLastTime(QStringLiteral("a.dat"), itemId, lastTime))
        return PasswordCheckup::Reasons(-1);
    // An entry that was not reported has no key here, and value() then gives an empty set of
    // reasons.
    return checkupFindings().value(QStringLiteral("only"));
}
} // namespace

class TestPasswordCheckup : public QObject
{
    Q_OBJECT
private slots:
    void findsWeakReusedOldAndEmptyOnly();
    void weakBelowSixtyBits_data();
    void weakBelowSixtyBits();
    void oldAfterOneYear_data();
    void oldAfterOneYear();
    void reuseComparesPasswordsAcrossArchives_data();
    void reuseComparesPasswordsAcrossArchives();
};

void TestPasswordCheckup::findsWeakReusedOldAndEmptyOnly()
{
    // One vault with a single example of each reason, a password shared between two archives, and
    // two entries, "strong" and "fine", that must not be reported.
    makeVault({QStringLiteral("a.dat"), QStringLiteral("b.dat")});
    QVERIFY(addEntry("a.dat", "strong", strongA) > 0);
    QVERIFY(addEntry("a.dat", "weak", "password1") > 0);
    QVERIFY(addEntry("a.dat", "shared here", shared) > 0);
    QVERIFY(addEntry("a.dat", "empty", QString()) > 0);
    const int old = addEntry("a.dat", "old", strongB);
    // A plain text item with the same text as the weak entry. If the check-up took it for a
    // password, "weak" would also be reported as reused and the total would be 8, not 7.
    QVERIFY(ItemStore(StorageFolders::vaultFile("a.dat"), archiveKey)
                .addText("password1", "weak words.txt", QString()));
    QVERIFY(addEntry("b.dat", "shared there", shared) > 0);
    QVERIFY(addEntry("b.dat", "fine", strongC) > 0);
    // More than six years before checkupTime. strongB is strong and used once, so age is the only
    // reason left.
    QVERIFY(setLastTime("a.dat", old, QDateTime(QDate(2020, 3, 1), QTime(8, 0))));
    VaultCatalogue catalogue(StorageFolders::vaultFolder(), archiveKey);
    catalogue.scanVault();

    PasswordCheckup checkup;
    QVERIFY(checkup.run(catalogue, checkupTime));
    QStringList found;
    for (const PasswordCheckup::Finding &finding : checkup.findings)
        found << finding.archiveName + " " + finding.title + ": " +
                     PasswordCheckup::reasonText(finding.reasons);
    // Sorted so that the comparison does not depend on the order in which the check-up lists its
    // findings.
    found.sort();
    QCOMPARE(found,
             (QStringList{"a empty: 空密码", "a old: 超过一年未修改", "a shared here: 重复使用",
                          "a weak: 弱密码", "b shared there: 重复使用"}));
    // The 7 are five entries in a.dat and two in b.dat. Both entries that share a password count
    // as reused, which gives 1 + 1 + 2 + 1 = 5 reported.
    QCOMPARE(checkup.summary(),
             QStringLiteral("共检查 7 条密码：空 1 条，弱 1 条，重复 2 条，超过一年未修改 1 条"));
    checkup.clear();
    QVERIFY(checkup.findings.isEmpty());
}

// Passwords whose estimate lies just below and just above 60 bits, the line the user is told.
void TestPasswordCheckup::weakBelowSixtyBits_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("weak");
    QTest::newRow("59.98 bits") << QStringLiteral("up9XiMn2PO38") << true;
    QTest::newRow("60.01 bits") << QStringLiteral("g2b4tMtu*O") << false;
}

void TestPasswordCheckup::weakBelowSixtyBits()
{
    QFETCH(QString, password);
    QFETCH(bool, weak);
    const double bits = PasswordGenerator::strengthBitsOf(password);
    // Guards the test data: the estimate must lie within 0.05 of 60 and on the side the row names.
    // 59.98 is 0.02 away and below, so it fits a weak row. If the estimator changes, this fails
    // with a message that says so, before the check-up is blamed.
    QVERIFY2(
        qAbs(bits - 60) < 0.05 && (bits < 60) == weak,
        qPrintable(
            QStringLiteral("the estimate moved to %1 bits: choose another password").arg(bits)));
    // Last changed at the moment of the check-up and alone in the vault, the entry can be neither
    // old nor reused, so only its strength decides.
    QCOMPARE(reasonsOfOnlyEntry(password, checkupTime),
             weak ? PasswordCheckup::Reasons(PasswordCheckup::Weak) : PasswordCheckup::Reasons());
}

// Old is more than a year without a change: a second either side of the year.
void TestPasswordCheckup::oldAfterOneYear_data()
{
    QTest::addColumn<QDateTime>("lastTime");
    QTest::addColumn<bool>("old");
    // 2025-06-01 12:00:00. The rows lie one second apart because stored times hold whole seconds;
    // exactly a year is not yet old, while 11:59:59 on that day is.
    const QDateTime yearAgo = checkupTime.addYears(-1);
    QTest::newRow("a year less a second") << yearAgo.addSecs(1) << false;
    QTest::newRow("a year") << yearAgo << false;
    QTest::newRow("a year and a second") << yearAgo.addSecs(-1) << true;
}

void TestPasswordCheckup::oldAfterOneYear()
{
    QFETCH(QDateTime, lastTime);
    QFETCH(bool, old);
    // strongA in a vault of its own is neither weak nor reused, so the set of reasons must be
    // exactly Old or empty.
    QCOMPARE(reasonsOfOnlyEntry(strongA, lastTime),
             old ? PasswordCheckup::Reasons(PasswordCheckup::Old) : PasswordCheckup::Reasons());
}

// One entry in each of two archives; only equal passwords pair, whatever else the entries hold.
void TestPasswordCheckup::reuseComparesPasswordsAcrossArchives_data()
{
    QTest::addColumn<QString>("contentA");
    QTest::addColumn<QString>("contentB");
    QTest::addColumn<bool>("reused");
    const auto content = [](const QString &password, const QString &description) {
        return PasswordEntry{password, description}.toContent();
    };
    QTest::newRow("equal, other descriptions")
        << content(shared, "账号：a") << content(shared, "账号：b") << true;
    // The password is expected to be the pieces around the inner tag joined together: Gq7!rT2# and
    // xW9$kL4&pV6* make up shared. Comparing raw contents would miss this pair.
    QTest::newRow("equal, one stored with tags in its description")
        << "[pass]Gq7!rT2#[pass]xW9$kL4&pV6*[pass]备注" << content(shared, QString()) << true;
    QTest::newRow("different, same description")
        << content(strongA, "备注：x") << content(strongB, "备注：x") << false;
    // Only the last character differs, + in place of *, so a comparison of beginnings would
    // wrongly pair them.
    QTest::newRow("one character apart")
        << content(shared, QString()) << content(shared.chopped(1) + "+", QString()) << false;
    QTest::newRow("case apart") << content(shared, QString())
                                << content(shared.toLower(), QString()) << false;
    // The second entry has an empty password and holds the shared text only as its description,
    // which must not take part in the comparison.
    QTest::newRow("the password as the other's description")
        << content(shared, QString()) << content(QString(), shared) << false;
    // Two empty passwords are equal, yet they must not count as reuse.
    QTest::newRow("both empty") << content(QString(), "a") << content(QString(), "b") << false;
}

void TestPasswordCheckup::reuseComparesPasswordsAcrossArchives()
{
    QFETCH(QString, contentA);
    QFETCH(QString, contentB);
    QFETCH(bool, reused);
    // Each row starts from a fresh vault, so entries of an earlier row cannot pair with these.
    makeVault({QStringLiteral("a.dat"), QStringLiteral("b.dat")});
    QVERIFY(addContent("a.dat", "in a", contentA) > 0);
    QVERIFY(addContent("b.dat", "in b", contentB) > 0);
    const QHash<QString, PasswordCheckup::Reasons> found = checkupFindings();
    // Tests the one flag, because some rows give other reasons too, such as an empty password.
    // Both sides are checked, since reuse has to be reported on each entry of a pair.
    QCOMPARE(found.value("in a").testFlag(PasswordCheckup::Reused), reused);
    QCOMPARE(found.value("in b").testFlag(PasswordCheckup::Reused), reused);
}

QTEST_GUILESS_MAIN(TestPasswordCheckup)
#include "tst_passwordcheckup.moc"
