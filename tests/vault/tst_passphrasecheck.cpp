// The passphrase check file: turns the passphrase into the archives' key with Argon2id at the
// cost it records, tells the right passphrase from a wrong one with no archive in the vault, is
// private, holds no secret, is replaced whole, and still reads the files of earlier versions.

#include "KeyDerivation.h"
#include "LegacyVault.h"
#include "PassphraseCheck.h"
#include "StorageFolders.h"
#include "TestFolders.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
const QString passphrase = QStringLiteral("月光 'quoted' passphrase");
const KeyDerivation::Cost cheap = KeyDerivation::interactiveCost();

QString checkPath()
{
    return StorageFolders::vaultFolder() + QStringLiteral("/.check");
}

QString withNul(const QString &before, const QString &after)
{
    return before + QChar(0) + after;
}

QByteArray checkText()
{
    QFile file(checkPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray fieldOf(const QByteArray &text, const QByteArray &name)
{
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith(name + '='))
            return line.mid(name.size() + 1);
    }
    return QByteArray();
}
} // namespace

class TestPassphraseCheck : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TestFolders::resetVaultAndTemp();
        QDir().mkpath(StorageFolders::vaultFolder());
    }

    void unlocksOnlyItsPassphrase_data();
    void unlocksOnlyItsPassphrase();
    void programCostIsRecordedAndUsed();
    void newSaltGivesNewKey();
    void isPrivateAndHoldsNoSecret();
    void damagedFileUnlocksNothing_data();
    void damagedFileUnlocksNothing();
    void earlierVersionsFileIsRead();
    void missingFileUnlocksNothing();
    void emptyPassphraseIsRefused();
};

void TestPassphraseCheck::unlocksOnlyItsPassphrase_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("tried");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right") << passphrase << passphrase << true;
    QTest::newRow("wrong") << passphrase << QStringLiteral("something else") << false;
    QTest::newRow("one character short") << passphrase << passphrase.chopped(1) << false;
    QTest::newRow("the setting's key") << passphrase << QStringLiteral("Tx4hW") << false;
    QTest::newRow("empty") << passphrase << QString() << false;
    QTest::newRow("NUL, right") << withNul("a", "b") << withNul("a", "b") << true;
    QTest::newRow("NUL, other tail") << withNul("a", "b") << withNul("a", "c") << false;
    QTest::newRow("NUL, cut there") << withNul("a", "b") << QStringLiteral("a") << false;
    const QString rawForm = QStringLiteral("x'") + QString(64, QLatin1Char('7')) + "'";
    QTest::newRow("x'...' form, right") << rawForm << rawForm << true;
    QTest::newRow("x'...' form, other digit")
        << rawForm << QStringLiteral("x'") + QString(63, QLatin1Char('7')) + "8'" << false;
    const QString longOne = QString(20000, QChar(0x4e00));
    QTest::newRow("very long, right") << longOne << longOne << true;
    QTest::newRow("very long, last differs") << longOne << longOne.chopped(1) + "a" << false;
}

// The vault folder holds no archive: only the check file tells. Whatever the passphrase looks
// like, its key is a derived raw key, never the passphrase used as a key.
void TestPassphraseCheck::unlocksOnlyItsPassphrase()
{
    QFETCH(QString, written);
    QFETCH(QString, tried);
    QFETCH(bool, accepted);
    const PassphraseCheck check(checkPath());
    const ArchiveKey key = check.write(written, cheap);
    QVERIFY(!key.isEmpty());
    QVERIFY(key != ArchiveKey(written));
    QVERIFY(!check.isLegacy());

    const ArchiveKey unlocked = check.unlock(tried);

    QCOMPARE(unlocked.isEmpty(), !accepted);
    if (accepted)
        QCOMPARE(unlocked, key);
    QVERIFY(check.accepts(key));
    QVERIFY(!check.accepts(ArchiveKey(written)));
}

// The cost the program gives a new passphrase: at least 256 MiB, recorded in the file and used
// again at the unlock.
void TestPassphraseCheck::programCostIsRecordedAndUsed()
{
    const KeyDerivation::Cost cost = KeyDerivation::programCost();
    QVERIFY(cost.memoryBytes >= quint64(256) << 20);
    QVERIFY(cost.passes >= 3);
    const PassphraseCheck check(checkPath());

    const ArchiveKey key = check.write(passphrase, cost);

    const QByteArray text = checkText();
    QCOMPARE(fieldOf(text, "kdf"), QByteArray("argon2id13"));
    QCOMPARE(fieldOf(text, "passes"), QByteArray::number(cost.passes));
    QCOMPARE(fieldOf(text, "memory"), QByteArray::number(cost.memoryBytes));
    QCOMPARE(QByteArray::fromHex(fieldOf(text, "salt")).size(), KeyDerivation::saltSize);
    QCOMPARE(check.unlock(passphrase), key);
    QVERIFY(key !=
            KeyDerivation(QByteArray::fromHex(fieldOf(text, "salt")), cheap).derive(passphrase));
}

void TestPassphraseCheck::newSaltGivesNewKey()
{
    const PassphraseCheck check(checkPath());
    const ArchiveKey first = check.write(passphrase, cheap);
    const QByteArray firstSalt = fieldOf(checkText(), "salt");
    const ArchiveKey second = check.write(passphrase, cheap);

    QVERIFY(!first.isEmpty() && !second.isEmpty());
    QVERIFY(first != second);
    QVERIFY(fieldOf(checkText(), "salt") != firstSalt);
    QCOMPARE(check.unlock(passphrase), second);
    QVERIFY(!check.accepts(first));
}

void TestPassphraseCheck::isPrivateAndHoldsNoSecret()
{
    const ArchiveKey key = PassphraseCheck(checkPath()).write(passphrase, cheap);

    QCOMPARE(TestFolders::modeBits(checkPath()), 0600);
    QCOMPARE(QDir(StorageFolders::vaultFolder())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral(".check")});
    const QByteArray text = checkText();
    QVERIFY(!text.contains(passphrase.toUtf8()));
    QCOMPARE(QByteArray::fromHex(fieldOf(text, "fingerprint")), key.fingerprint());
}

void TestPassphraseCheck::damagedFileUnlocksNothing_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("other algorithm") << QByteArray("kdf") << QByteArray("argon2i13");
    QTest::newRow("short salt") << QByteArray("salt") << QByteArray("00112233");
    QTest::newRow("other salt") << QByteArray("salt") << QByteArray(32, 'a');
    QTest::newRow("fewer passes") << QByteArray("passes") << QByteArray("1");
    QTest::newRow("passes without end") << QByteArray("passes") << QByteArray("4294967295");
    QTest::newRow("memory beyond bounds") << QByteArray("memory") << QByteArray("1099511627776");
    QTest::newRow("no number") << QByteArray("memory") << QByteArray("lots");
    QTest::newRow("other fingerprint") << QByteArray("fingerprint") << QByteArray(64, '0');
}

// A file changed on disk never unlocks, and never makes the unlock run without end.
void TestPassphraseCheck::damagedFileUnlocksNothing()
{
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, value);
    const PassphraseCheck check(checkPath());
    QVERIFY(!check.write(passphrase, cheap).isEmpty());
    const QByteArray text = checkText();
    const QByteArray line = field + '=' + fieldOf(text, field);
    QVERIFY(text.contains(line));
    QByteArray damaged = text;
    damaged.replace(line, field + '=' + value);
    QVERIFY(TestFolders::writeFile(checkPath(), damaged));

    QVERIFY(check.unlock(passphrase).isEmpty());
    QVERIFY(!check.isLegacy());
}

// The earlier versions' SQLCipher file under the passphrase itself: its key is the passphrase.
void TestPassphraseCheck::earlierVersionsFileIsRead()
{
    QVERIFY(LegacyVault::writeCheck(checkPath(), passphrase));
    const PassphraseCheck check(checkPath());

    QVERIFY(check.isLegacy());
    QCOMPARE(check.unlock(passphrase), ArchiveKey(passphrase));
    QVERIFY(check.unlock(passphrase.chopped(1)).isEmpty());
    QVERIFY(check.accepts(passphrase));
    QVERIFY(!check.accepts(QStringLiteral("Tx4hW")));

    QVERIFY(!check.write(passphrase, cheap).isEmpty());
    QVERIFY(!check.isLegacy());
}

void TestPassphraseCheck::missingFileUnlocksNothing()
{
    const PassphraseCheck check(checkPath());
    QVERIFY(check.unlock(passphrase).isEmpty());
    QVERIFY(!check.isLegacy());
    // Unlocking creates nothing.
    QVERIFY(!check.exists());
    QVERIFY(check.remove());
}

void TestPassphraseCheck::emptyPassphraseIsRefused()
{
    const PassphraseCheck check(checkPath());
    QVERIFY(check.write(QString(), cheap).isEmpty());
    QVERIFY(!check.exists());
}

QTEST_GUILESS_MAIN(TestPassphraseCheck)
#include "tst_passphrasecheck.moc"
