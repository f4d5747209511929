// One strength scale: whole bits and the word for them, and the check-up calling weak exactly
// what the meters call weak.

#include "ArchiveFormat.h"
#include "ItemStore.h"
#include "PasswordCheckup.h"
#include "PasswordEntry.h"
#include "PasswordGenerator.h"
#include "PasswordStrength.h"
#include "StorageFolders.h"
#include "TestFolders.h"
#include "VaultCatalogue.h"

#include <QDir>
#include <QTest>

namespace {
// Checks that a bit figure turns into one rating text and one weak flag, and that a check-up over
// a scanned vault flags an entry as weak exactly when its rating text starts with 弱. The data
// functions fill tables and the tests of the same name run once per row. The check-up test builds
// a real archive on disk, so the same key has to go to its creation, to the store that adds the
// entry and to the catalogue.
const QString archiveKey = QStringLiteral("Sc4le");
} // namespace

class TestPasswordStrength : public QObject
{
    Q_OBJECT
private slots:
    void wordsOfTheScale_data();
    void wordsOfTheScale();
    void checkupCallsWeakWhatTheMeterCallsWeak_data();
    void checkupCallsWeakWhatTheMeterCallsWeak();
};

void TestPasswordStrength::wordsOfTheScale_data()
{
    QTest::addColumn<double>("bits");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("weak");
    QTest::newRow("nothing") << 0.0 << "弱（约 0 位）" << true;
    // Rounding to the nearest would show 60 beside 弱, a figure that belongs to the next word.
    QTest::newRow("just under fair, shown rounded down") << 59.99 << "弱（约 59 位）" << true;
    // The lower bounds belong to the better word: 60.0 is already 中, as 75.0 below is 强.
    QTest::newRow("fair") << 60.0 << "中（约 60 位）" << false;
    QTest::newRow("just under strong") << 74.9 << "中（约 74 位）" << false;
    QTest::newRow("strong") << 75.0 << "强（约 75 位）" << false;
    QTest::newRow("far beyond") << 130.2 << "强（约 130 位）" << false;
}

void TestPasswordStrength::wordsOfTheScale()
{
    QFETCH(double, bits);
    const PasswordStrength strength(bits);
    QTEST(strength.text(), "text");
    QTEST(strength.isWeak(), "weak");
}

void TestPasswordStrength::checkupCallsWeakWhatTheMeterCallsWeak_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("rated");
    // The meter said "中（约 57 位）" of this one while the check-up called it weak.
    QTest::newRow("57 bits") << "GreenTea-River-42"
                             << "弱（约 57 位）";
    QTest::newRow("fair") << "Lanzhou-Drachen-27"
                          << "中（约 68 位）";
    QTest::newRow("strong") << "kP7#vQ2!xM9$"
                            << "强（约 76 位）";
    QTest::newRow("common") << "password1"
                            << "弱（约 3 位）";
}

void TestPasswordStrength::checkupCallsWeakWhatTheMeterCallsWeak()
{
    QFETCH(QString, password);
    QFETCH(QString, rated);
    QCOMPARE(PasswordStrength::of(password).text(), rated);

    TestFolders::resetVaultAndTemp();
    QVERIFY(QDir().mkpath(StorageFolders::vaultFolder()));
    const QString file = StorageFolders::vaultFile(QStringLiteral("a.dat"));
    QVERIFY(
        ArchiveFormat::create(file, archiveKey, QStringLiteral("A"), QStringLiteral("password")));
    // The store is a temporary, gone at the end of the statement and so before the catalogue scans
    // the file.
    QVERIFY(ItemStore(file, archiveKey)
                .addText(PasswordEntry{password, QString()}.toContent(),
                         PasswordEntry::itemName(QStringLiteral("entry")), QString()));
    VaultCatalogue catalogue(StorageFolders::vaultFolder(), archiveKey);
    catalogue.scanVault();
    PasswordCheckup checkup;
    // A fixed moment keeps the result independent of the day the test runs.
    QVERIFY(checkup.run(catalogue, QDateTime(QDate(2026, 6, 1), QTime(12, 0))));

    // The emptiness test has to come first, as first() needs a non-empty list. A finding made for
    // another reason leaves this false.
    const bool calledWeak = !checkup.findings.isEmpty() &&
                            checkup.findings.first().reasons.testFlag(PasswordCheckup::Weak);
    QCOMPARE(calledWeak, rated.startsWith(QStringLiteral("弱")));
}

QTEST_GUILESS_MAIN(TestPasswordStrength)
#include "tst_passwordstrength.moc"
