// The passphrase check file: turns the passphrase into the archives' key with Argon2id at the
// cost it records, tells the right passphrase from a wrong one with no archive in the vault, is
// private, holds no secret, is replaced whole, and still reads the files of earlier versions.

#include "KeyDerivation.h"
#include "LegacyVault.h"
#include "PassphraseCheck.h"
#include "ReferenceKey.h"
#include "StorageFolders.h"
#include "TestFolders.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <sodium.h>
#include <sys/resource.h>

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

// The check file written for passphrase at a cheap cost, with its passes and memory then set
// to those given.
void writeCheckAtCost(quint64 passes, quint64 memoryBytes)
{
    QVERIFY(!PassphraseCheck(checkPath()).write(passphrase, cheap).isEmpty());
    QByteArray text = checkText();
    text.replace("passes=" + fieldOf(text, "passes"), "passes=" + QByteArray::number(passes));
    text.replace("memory=" + fieldOf(text, "memory"), "memory=" + QByteArray::number(memoryBytes));
    QVERIFY(TestFolders::writeFile(checkPath(), text));
}

// The peak resident memory of this process so far.
qint64 peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The most a check file may ask for: far above the program's cost, far below hours of work.
constexpr quint64 maxPasses = 64;
constexpr quint64 maxMemoryBytes = quint64(4) << 30;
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
    void costIsBoundedOnBothSides_data();
    void costIsBoundedOnBothSides();
    void passesOverTheBoundAreRefusedBeforeTheDerivation();
    void memoryOverTheBoundIsRefusedBeforeItIsTaken();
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

void TestPassphraseCheck::costIsBoundedOnBothSides_data()
{
    QTest::addColumn<quint64>("passes");
    QTest::addColumn<quint64>("memoryBytes");
    QTest::addColumn<bool>("valid");
    const quint64 minPasses = crypto_pwhash_OPSLIMIT_MIN;
    const quint64 minMemory = crypto_pwhash_MEMLIMIT_MIN;
    QTest::newRow("fewest passes, least memory") << minPasses << minMemory << true;
    QTest::newRow("a pass too few") << minPasses - 1 << minMemory << false;
    QTest::newRow("most passes") << maxPasses << minMemory << true;
    QTest::newRow("a pass too many") << maxPasses + 1 << minMemory << false;
    QTest::newRow("a byte too little memory") << minPasses << minMemory - 1 << false;
    QTest::newRow("most memory") << minPasses << maxMemoryBytes << true;
    QTest::newRow("a byte too much memory") << minPasses << maxMemoryBytes + 1 << false;
}

// Just inside and just outside each bound a check file's cost may take.
void TestPassphraseCheck::costIsBoundedOnBothSides()
{
    QFETCH(quint64, passes);
    QFETCH(quint64, memoryBytes);
    QFETCH(bool, valid);
    QCOMPARE(
        KeyDerivation(QByteArray(KeyDerivation::saltSize, 's'), {passes, memoryBytes}).isValid(),
        valid);
}

// The file is otherwise right: its fingerprint is that of the key the derivation at its cost
// gives, so only the bound on passes refuses it.
void TestPassphraseCheck::passesOverTheBoundAreRefusedBeforeTheDerivation()
{
    writeCheckAtCost(maxPasses + 1, crypto_pwhash_MEMLIMIT_MIN);
    const QString rawForm = ReferenceKey::rawKeyForm(checkPath(), passphrase);
    QVERIFY(!rawForm.isEmpty());
    const QByteArray raw = QByteArray::fromHex(rawForm.mid(2, 64).toLatin1());
    const ArchiveKey reference =
        ArchiveKey::fromRaw(reinterpret_cast<const unsigned char *>(raw.constData()), raw.size());
    QByteArray text = checkText();
    text.replace(fieldOf(text, "fingerprint"), reference.fingerprint().toHex());
    QVERIFY(TestFolders::writeFile(checkPath(), text));

    const PassphraseCheck check(checkPath());
    QVERIFY(check.unlock(passphrase).isEmpty());
    QVERIFY(!check.accepts(reference));
}

// A planted cost of gigabytes is refused before a byte of it is taken (a derivation over it
// would fill gigabytes for seconds).
void TestPassphraseCheck::memoryOverTheBoundIsRefusedBeforeItIsTaken()
{
    writeCheckAtCost(1, maxMemoryBytes + 1024);
    QVERIFY(peakMiB() < 1024);

    QVERIFY(PassphraseCheck(checkPath()).unlock(passphrase).isEmpty());

    QVERIFY2(peakMiB() < 1024, qPrintable(QStringLiteral("peak %1 MiB").arg(peakMiB())));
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
