// The passphrase check file: tells the right passphrase from a wrong one with no archive in
// the vault, is private, and is replaced whole.

#include "CommonUtils.h"
#include "PassphraseCheck.h"
#include "TestFolders.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
const QString passphrase = QStringLiteral("月光 'quoted' passphrase");

QString checkPath()
{
    return CommonUtils::vaultFolderPath() + QStringLiteral("/.check");
}
} // namespace

class TestPassphraseCheck : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TestFolders::resetVaultAndTemp();
        QDir().mkpath(CommonUtils::vaultFolderPath());
    }

    void verifiesOnlyItsPassphrase_data();
    void verifiesOnlyItsPassphrase();
    void isPrivateAndAlone();
    void rewriteReplacesTheOldPassphrase();
    void missingFileVerifiesNothing();
    void emptyPassphraseIsRefused();
};

void TestPassphraseCheck::verifiesOnlyItsPassphrase_data()
{
    QTest::addColumn<QString>("tried");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right") << passphrase << true;
    QTest::newRow("wrong") << QStringLiteral("something else") << false;
    QTest::newRow("one character short") << passphrase.chopped(1) << false;
    QTest::newRow("the setting's key") << QStringLiteral("Tx4hW") << false;
    QTest::newRow("empty") << QString() << false;
}

// The vault folder holds no archive: only the check file tells.
void TestPassphraseCheck::verifiesOnlyItsPassphrase()
{
    QFETCH(QString, tried);
    QFETCH(bool, accepted);
    const PassphraseCheck check(checkPath());
    QVERIFY(check.write(passphrase));

    QCOMPARE(check.verify(tried), accepted);
}

void TestPassphraseCheck::isPrivateAndAlone()
{
    QVERIFY(PassphraseCheck(checkPath()).write(passphrase));

    QCOMPARE(TestFolders::modeBits(checkPath()), 0600);
    QCOMPARE(QDir(CommonUtils::vaultFolderPath())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral(".check")});
    QFile file(checkPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(!bytes.contains("Brisallo"));
    QVERIFY(!bytes.contains(passphrase.toUtf8()));
}

void TestPassphraseCheck::rewriteReplacesTheOldPassphrase()
{
    const PassphraseCheck check(checkPath());
    QVERIFY(check.write(passphrase));
    QVERIFY(check.write(QStringLiteral("the next one")));

    QVERIFY(check.verify(QStringLiteral("the next one")));
    QVERIFY(!check.verify(passphrase));
}

void TestPassphraseCheck::missingFileVerifiesNothing()
{
    const PassphraseCheck check(checkPath());
    QVERIFY(!check.verify(passphrase));
    // Verifying creates nothing.
    QVERIFY(!check.exists());
    QVERIFY(check.remove());
}

void TestPassphraseCheck::emptyPassphraseIsRefused()
{
    const PassphraseCheck check(checkPath());
    QVERIFY(!check.write(QString()));
    QVERIFY(!check.exists());
}

QTEST_GUILESS_MAIN(TestPassphraseCheck)
#include "tst_passphrasecheck.moc"
