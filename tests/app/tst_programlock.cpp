// The program under a master passphrase: it asks for it before anything else and unlocks with
// the key Argon2id derives from it (a vault of an earlier version, whose passphrase is the key
// itself, moves to the derived key there, and the user is advised to change the passphrase), a
// planted re-encryption marker that is declined or does not verify leaves the vault as it was
// and the start unlocks as usual, and it locks itself after the idle time of its settings and
// when the desktop session locks (a screen saver's signal on a private session bus).

#include "ArchiveFileName.h"
#include "ArchiveFormat.h"
#include "ArchiveVersions.h"
#include "DialogScript.h"
#include "LegacyVault.h"
#include "PassphraseCheck.h"
#include "PrivateBus.h"
#include "Program.h"
#include "Settings.h"
#include "StorageFolders.h"
#include "TestFolders.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"
#include "VaultRekey.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

namespace {
const QString passphrase = QStringLiteral("correct horse battery");
const KeyDerivation::Cost cheap = KeyDerivation::interactiveCost();

int unlockWith(QDialog *dialog, const QString &given)
{
    QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("edPassphrase")), given);
    DialogScript::pushButton(dialog, QStringLiteral("解锁"))->click();
    return dialog->result();
}

void setIdleSeconds(int seconds)
{
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brisallo"),
              QStringLiteral("Brisallo"))
        .setValue(QStringLiteral("lockAfterIdleSeconds"), seconds);
}
} // namespace

class TestProgramLock : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startAsksForThePassphrase_data();
    void startAsksForThePassphrase();
    void startWithoutPassphraseAsksNothing();
    void unlockAtTheProgramCost();
    void legacyVaultMovesToTheDerivedKeyAtUnlock();
    void plantedRemovalUnlocksAsUsual_data();
    void plantedRemovalUnlocksAsUsual();
    void leftoversGoBeforeTheUnlock();
    void idleTimeLocks();
    void sessionLockLocks();

private:
    std::unique_ptr<Program> unlockedProgram();

    PrivateBus bus;
    std::unique_ptr<DialogScript> dialogs;
    ArchiveKey passphraseKey;
};

// The program's session bus is this private one: the first use of the session bus reads it.
void TestProgramLock::initTestCase()
{
    QString error;
    QVERIFY2(bus.start(error), qPrintable(error));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toLocal8Bit());
}

void TestProgramLock::init()
{
    TestFolders::resetVaultAndTemp();
    Settings::setMasterPassphraseSet(false);
    setIdleSeconds(0);
    passphraseKey = VaultRekey(cheap)
                        .run(VaultRekey::KeyKind::SettingKey, Settings::defaultArchiveKey(),
                             VaultRekey::KeyKind::Passphrase, passphrase)
                        .key;
    QVERIFY(!passphraseKey.isEmpty());
    dialogs = std::make_unique<DialogScript>();
    dialogs->on("UnlockDialog", [](QDialog *dialog) { return unlockWith(dialog, passphrase); });
}

void TestProgramLock::cleanup()
{
    dialogs.reset();
}

// What a killed upload, re-encryption and restore left: the received file and copies go, the
// version comes back among the versions, and the user's own files stay, a hidden one and those
// whose names only end as a leftover's do (every leftover name starts with a dot).
void TestProgramLock::leftoversGoBeforeTheUnlock()
{
    const QDir vault(StorageFolders::vaultFolder());
    QVERIFY(QDir().mkpath(vault.filePath(ArchiveVersions::folderName)));
    const QString versions = ArchiveVersions::folderName + QLatin1Char('/');
    const QStringList stale = {QStringLiteral(".8d0f.part"),
                               QStringLiteral(".8d0f.part-journal"),
                               QStringLiteral(".8d0f.part.rekey"),
                               QStringLiteral(".8d0f.part.rekey-journal"),
                               QStringLiteral(".a.dat.rekey"),
                               QStringLiteral(".a.dat.rekey-journal"),
                               versions + QStringLiteral(".a.20260101T000000000.dat.rekey"),
                               versions +
                                   QStringLiteral(".a.20260101T000000000.dat.rekey-journal")};
    const QStringList usersOwn = {QStringLiteral(".notes"),
                                  QStringLiteral("b.dat.restoring"),
                                  QStringLiteral("notes.part"),
                                  QStringLiteral("notes.part-journal"),
                                  QStringLiteral("notes.part.rekey"),
                                  QStringLiteral("notes.part.rekey-journal"),
                                  QStringLiteral("x.dat.rekey"),
                                  QStringLiteral("x.dat.rekey-journal"),
                                  versions + QStringLiteral("x.dat.rekey"),
                                  versions + QStringLiteral("x.dat.rekey-journal")};
    for (const QString &name : stale + usersOwn + QStringList{QStringLiteral(".a.dat.restoring")})
        QVERIFY(TestFolders::writeFile(vault.filePath(name), name.toUtf8()));
    QStringList seenAtUnlock;
    dialogs->on("UnlockDialog", [&](QDialog *dialog) {
        seenAtUnlock = vault.entryList(QDir::Files | QDir::Hidden);
        return unlockWith(dialog, passphrase);
    });

    QVERIFY(unlockedProgram());

    QStringList expectedAtUnlock{VaultRekey::checkName};
    for (const QString &name : usersOwn) {
        if (!name.startsWith(versions))
            expectedAtUnlock << name;
    }
    expectedAtUnlock.sort();
    QCOMPARE(seenAtUnlock, expectedAtUnlock);
    for (const QString &name : stale)
        QVERIFY2(!QFileInfo::exists(vault.filePath(name)), qPrintable(name));
    for (const QString &name : usersOwn) {
        QFile kept(vault.filePath(name));
        QVERIFY2(kept.open(QIODevice::ReadOnly), qPrintable(name));
        QCOMPARE(kept.readAll(), name.toUtf8());
    }
    QCOMPARE(ArchiveVersions().list(QStringLiteral("a.dat")).size(), 1);
    QVERIFY(ArchiveVersions().list(QStringLiteral("b.dat")).isEmpty());
}

std::unique_ptr<Program> TestProgramLock::unlockedProgram()
{
    auto program = std::make_unique<Program>();
    if (!program->unlockVault())
        return nullptr;
    return program;
}

void TestProgramLock::startAsksForThePassphrase_data()
{
    QTest::addColumn<bool>("quit");
    QTest::newRow("right passphrase") << false;
    QTest::newRow("quit") << true;
}

void TestProgramLock::startAsksForThePassphrase()
{
    QFETCH(bool, quit);
    if (quit)
        dialogs->on("UnlockDialog", [](QDialog *) { return int(QDialog::Rejected); });
    Program program;
    QVERIFY(program.catalogue().key().isEmpty());

    QCOMPARE(program.unlockVault(), !quit);

    QCOMPARE(dialogs->count("UnlockDialog"), 1);
    QCOMPARE(program.catalogue().key(), quit ? ArchiveKey() : passphraseKey);
}

void TestProgramLock::startWithoutPassphraseAsksNothing()
{
    QVERIFY(VaultRekey()
                .run(VaultRekey::KeyKind::Passphrase, passphraseKey,
                     VaultRekey::KeyKind::SettingKey, Settings::defaultArchiveKey())
                .finished);
    Program program;
    QVERIFY(program.unlockVault());
    QCOMPARE(dialogs->seen(), QStringList());
    QCOMPARE(program.catalogue().key(), ArchiveKey(Settings::defaultArchiveKey()));
}

// The passphrase set anew at the program's own cost of the derivation, and the unlock that
// derives its key again from the salt and cost of the check file.
void TestProgramLock::unlockAtTheProgramCost()
{
    const ArchiveKey key = VaultRekey()
                               .run(VaultRekey::KeyKind::Passphrase, passphraseKey,
                                    VaultRekey::KeyKind::Passphrase, passphrase)
                               .key;
    QVERIFY(!key.isEmpty() && key != passphraseKey);
    Program program;

    QVERIFY(program.unlockVault());

    QCOMPARE(dialogs->count("UnlockDialog"), 1);
    QCOMPARE(program.catalogue().key(), key);
}

// The first unlock of an earlier version's vault asks for the passphrase once and re-encrypts
// every archive under its derived key; the passphrase stays, and the one message advises
// changing it, for copies made before (the trash, backups) keep the old, cheaper key.
void TestProgramLock::legacyVaultMovesToTheDerivedKeyAtUnlock()
{
    TestFolders::resetVaultAndTemp();
    const QString archive = StorageFolders::vaultFile(ArchiveFileName::fresh());
    QVERIFY(StorageFolders::makePrivateFolder(StorageFolders::vaultFolder()));
    QVERIFY(ArchiveFormat::create(archive, Settings::defaultArchiveKey(), QStringLiteral("资料"),
                                  QStringLiteral("document")));
    QVERIFY(LegacyVault::setPassphrase(passphrase));
    QVERIFY(ArchiveFormat::opensWith(archive, passphrase));
    dialogs->on("RekeyProgressDialog",
                [](QDialog *dialog) { return DialogScript::execWithTimeout(dialog); });
    QStringList told;
    UserPrompt::setResponder([&told](const UserPrompt::Request &request) {
        told << request.text;
        return QString();
    });
    Program program;

    const bool unlocked = program.unlockVault();
    UserPrompt::setResponder({});

    QVERIFY(unlocked);
    QCOMPARE(told, QStringList{QStringLiteral(
                       "保险箱已改用由主密码派生的密钥加密，主密码没有变。此前留下的副本"
                       "（例如回收站中的保险箱、备份）仍按原来的方式加密，猜测主密码要快得多。"
                       "建议现在通过“更改主密码”换一个新的主密码。")});
    QCOMPARE(dialogs->seen(), (QStringList{"UnlockDialog", "RekeyProgressDialog"}));
    const ArchiveKey key = program.catalogue().key();
    const PassphraseCheck check(StorageFolders::vaultFile(VaultRekey::checkName));
    QVERIFY(!check.isLegacy());
    QVERIFY(check.accepts(key));
    QVERIFY(ArchiveFormat::isWholeArchive(archive, key));
    QVERIFY(!ArchiveFormat::opensWith(archive, passphrase));
    QVERIFY(!VaultRekey().isPending());
    QVERIFY(Settings::masterPassphraseSet());
}

void TestProgramLock::plantedRemovalUnlocksAsUsual_data()
{
    QTest::addColumn<QByteArray>("macLine");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("unlockDialogs");
    // As the review planted it: two lines, declined at the question.
    QTest::newRow("no MAC, 否") << QByteArray() << QString() << 1;
    // A MAC anyone can compute: the user says "是" and gives the passphrase, the MAC refuses it.
    QTest::newRow("MAC under the setting's key, 是")
        << "mac-old=" +
               ArchiveKey(Settings::defaultArchiveKey())
                   .mac("old=passphrase\nnew=setting\n")
                   .toHex() +
               '\n'
        << UserPrompt::yes << 2;
}

void TestProgramLock::plantedRemovalUnlocksAsUsual()
{
    QFETCH(QByteArray, macLine);
    QFETCH(QString, answer);
    QFETCH(int, unlockDialogs);
    const QString marker = StorageFolders::vaultFile(VaultRekey::markerName);
    QVERIFY(TestFolders::writeFile(marker, "old=passphrase\nnew=setting\n" + macLine));
    const QString checkPath = StorageFolders::vaultFile(VaultRekey::checkName);
    QFile check(checkPath);
    QVERIFY(check.open(QIODevice::ReadOnly));
    const QByteArray checkBytes = check.readAll();
    check.close();
    QStringList told;
    UserPrompt::setResponder([&told, answer](const UserPrompt::Request &request) {
        told << request.text;
        return request.kind == UserPrompt::Question ? answer : QString();
    });
    Program program;

    const bool unlocked = program.unlockVault();
    UserPrompt::setResponder({});

    QVERIFY(unlocked);
    QCOMPARE(told.value(0), QStringLiteral("取消后，保险箱只用程序自带的公开密钥加密，"
                                           "任何人都能打开。是否取消主密码？"));
    QCOMPARE(told.size(), answer.isEmpty() ? 1 : 2);
    QCOMPARE(dialogs->count("UnlockDialog"), unlockDialogs);
    QCOMPARE(program.catalogue().key(), passphraseKey);
    QVERIFY(check.open(QIODevice::ReadOnly));
    QCOMPARE(check.readAll(), checkBytes);
    QVERIFY(Settings::masterPassphraseSet());
    QVERIFY(VaultRekey().isPending());
}

void TestProgramLock::idleTimeLocks()
{
    setIdleSeconds(1);
    const std::unique_ptr<Program> program = unlockedProgram();
    QVERIFY(program);
    QCOMPARE(dialogs->count("UnlockDialog"), 1);

    QTRY_COMPARE_WITH_TIMEOUT(dialogs->count("UnlockDialog"), 2, 10000);
    QCOMPARE(program->catalogue().key(), passphraseKey);
}

void TestProgramLock::sessionLockLocks()
{
    const std::unique_ptr<Program> program = unlockedProgram();
    QVERIFY(program);
    // A call on the program's connection returns once the bus has its subscriptions.
    QDBusConnection programBus = QDBusConnection::sessionBus();
    QVERIFY(programBus.interface()->isServiceRegistered(programBus.baseService()).value());

    QDBusConnection screenSaver = QDBusConnection::connectToBus(bus.address(), "screensaver");
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                     QStringLiteral("org.freedesktop.ScreenSaver"),
                                                     QStringLiteral("ActiveChanged"));
    signal.setArguments({true});
    QVERIFY(screenSaver.send(signal));

    QTRY_COMPARE_WITH_TIMEOUT(dialogs->count("UnlockDialog"), 2, 10000);
    QCOMPARE(program->catalogue().key(), passphraseKey);
    QDBusConnection::disconnectFromBus("screensaver");
}

QTEST_MAIN(TestProgramLock)
#include "tst_programlock.moc"
