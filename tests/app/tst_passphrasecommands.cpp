// Setting, changing and removing the master passphrase over real archives in a shown window:
// each time every archive opens with the new key only and is listed again, and the user is told
// what is now in force; removing asks first, and changing never removes; and the end of a
// re-encryption that a killed run left unfinished, also of the move of an earlier version's
// vault to a derived key, which asks for the passphrase once and advises changing it; and
// markers planted in the vault folder, which change nothing without the user's say.

#include "ArchiveVersions.h"
#include "CommandFixture.h"
#include "DialogScript.h"
#include "ItemStore.h"
#include "LegacyVault.h"
#include "MainWindow.h"
#include "PassphraseCheck.h"
#include "PassphraseCommands.h"
#include "ReferenceKey.h"
#include "Settings.h"
#include "StorageFolders.h"
#include "TestFolders.h"
#include "VaultCheck.h"
#include "VaultRekey.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>
#include <csignal>

using KeyKind = VaultRekey::KeyKind;
Q_DECLARE_METATYPE(KeyKind)

namespace {
const char *const childArgument = "--rekey-and-die";
// Strong enough by the estimate that no question about a weak passphrase comes between.
const QString firstPassphrase = QStringLiteral("first Kq7#vP2! passphrase");
const QString secondPassphrase = QStringLiteral("second Wm4$tR8@ passphrase");
const KeyDerivation::Cost cheap = KeyDerivation::interactiveCost();
const QString removeQuestion =
    QStringLiteral("取消后，保险箱只用程序自带的公开密钥加密，任何人都能打开。是否取消主密码？");
const QString setMessage = QStringLiteral(
    "information 主密码: 主密码已设置。保险箱现在用主密码加密，启动和锁定后须输入主密码才能打开。");
const QString changedMessage = QStringLiteral(
    "information 主密码: 主密码已更改。保险箱现在用新的主密码加密，原来的主密码不再有效。");
const QString removedMessage = QStringLiteral(
    "information 主密码: 主密码已取消。保险箱现在只用程序自带的公开密钥加密，任何人都能打开。");
const QString movedMessage =
    QStringLiteral("information 主密码: 保险箱已改用由主密码派生的密钥加密，主密码没有变。"
                   "此前留下的副本（例如回收站中的保险箱、备份）仍按原来的方式加密，"
                   "猜测主密码要快得多。建议现在通过“更改主密码”换一个新的主密码。");
const QString removeQuestionPrompt = "question 取消主密码: " + removeQuestion;
const QString refusedMarker =
    QStringLiteral("critical 主密码: 保险箱文件夹中有一个未完成的更改主密码"
                   "的记录（%1），但它无法验证，可能不是本程序写的。"
                   "程序没有继续这次更改，保险箱没有任何改动。"
                   "该记录留在原处供查看，确认无用后可以删除它。");

// How a planted marker is signed.
enum class Mac
{
    Missing, // as an earlier version wrote them
    Public,  // under the setting's key, which anyone can compute
    Planter, // under the key of a passphrase the planter chose
    Right,   // under the user's own key, as the program signs
};

// How the vault that a test starts from is protected.
enum class Start
{
    SettingKey,
    Passphrase,
    LegacyPassphrase, // the passphrase itself as the archives' key, as earlier versions set it
};

void fill(QDialog *dialog, const char *field, const QString &text)
{
    if (auto *edit = dialog->findChild<QLineEdit *>(QLatin1String(field)))
        QTest::keyClicks(edit, text);
}

// Answers the passphrase dialog with the current passphrase (change only) and the new one.
DialogScript::Handler answerPassphraseDialog(const QString &current, const QString &newOne)
{
    return [current, newOne](QDialog *dialog) {
        fill(dialog, "edCurrent", current);
        fill(dialog, "edNew", newOne);
        fill(dialog, "edRepeat", newOne);
        dialog->findChild<QPushButton *>(QStringLiteral("pbOK"))->click();
        return dialog->result();
    };
}

bool opensWith(const QString &fileName, const ArchiveKey &key)
{
    ArchiveRecord record;
    return ItemStore(CommandFixture::archivePath(fileName), key).readArchiveRecord(record);
}

QString secretOf(KeyKind kind, const QString &passphrase)
{
    return kind == KeyKind::Passphrase ? passphrase : Settings::defaultArchiveKey();
}

QString checkPath()
{
    return StorageFolders::vaultFile(VaultRekey::checkName);
}

QString markerPath()
{
    return StorageFolders::vaultFile(VaultRekey::markerName);
}

// Every file of the vault folder and its kept versions (the check files among them) but the
// marker, by vault-relative name.
QMap<QString, QByteArray> vaultBytes()
{
    QMap<QString, QByteArray> bytes = VaultCheck::fileBytes(StorageFolders::vaultFolder());
    bytes.remove(VaultRekey::markerName);
    return bytes;
}

QByteArray wordOf(KeyKind kind)
{
    return kind == KeyKind::Passphrase ? "passphrase" : "setting";
}

// A marker as the program writes it, signed as mac says, for each kind that is a passphrase:
// under the user's own key, the planter's or the setting's.
QByteArray plantedMarker(KeyKind oldKind, KeyKind newKind, bool done, Mac mac,
                         const ArchiveKey &userKey, const ArchiveKey &planterKey)
{
    QByteArray text = "old=" + wordOf(oldKind) + "\nnew=" + wordOf(newKind) + '\n';
    if (done)
        text += "archives=done\n";
    const QByteArray body = text;
    const ArchiveKey key = mac == Mac::Right     ? userKey
                           : mac == Mac::Planter ? planterKey
                                                 : ArchiveKey(Settings::defaultArchiveKey());
    for (const auto &[kind, field] :
         {std::make_pair(oldKind, "mac-old="), std::make_pair(newKind, "mac-new=")}) {
        if (kind == KeyKind::Passphrase && mac != Mac::Missing)
            text += field + key.mac(body).toHex() + '\n';
    }
    return text;
}

bool plant(const QByteArray &marker)
{
    return TestFolders::writeFile(markerPath(), marker);
}

// The marker's lines but its MACs, as an earlier version wrote it.
bool stripMacs()
{
    QFile marker(markerPath());
    if (!marker.open(QIODevice::ReadOnly))
        return false;
    QByteArray text;
    for (const QByteArray &line : marker.readAll().split('\n')) {
        if (!line.isEmpty() && !line.startsWith("mac-"))
            text += line + '\n';
    }
    marker.close();
    return plant(text);
}

// A re-encryption that dies by SIGKILL as soon as its first archive is done. The old key of a
// passphrase comes from the vault's check file, as at an unlock.
int runChildAndDie(const QStringList &arguments)
{
    const auto oldKind = KeyKind(arguments.at(2).toInt());
    const auto newKind = KeyKind(arguments.at(4).toInt());
    VaultRekey job(cheap);
    const ArchiveKey oldKey = oldKind == KeyKind::Passphrase ? job.unlock(arguments.at(3))
                                                             : Settings::defaultArchiveKey();
    job.run(oldKind, oldKey, newKind, secretOf(newKind, arguments.at(5)), [](int done, int) {
        if (done == 1)
            ::raise(SIGKILL);
    });
    return 1;
}
} // namespace

Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(Mac)

class TestPassphraseCommands : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void setChangeAndRemove();
    void changeWithEmptyNewFieldsIsRefused();
    void removeAsksFirst_data();
    void removeAsksFirst();
    void pendingJobIsFinished_data();
    void pendingJobIsFinished();
    void quittingLeavesThePendingJob();
    void plantedMarkerChangesNothing_data();
    void plantedMarkerChangesNothing();
    void plantedNewPassphraseChangesNothing_data();
    void plantedNewPassphraseChangesNothing();
    void earlierVersionChangeIsRefused();

private:
    void checkVaultUnder(const ArchiveKey &key);
    void checkVaultUnderPassphrase(const QString &passphrase);
    void openWithPassphrase();
    ArchiveKey vaultAtRestUnderPassphrase();
    void answerUnlocksWith(const QString &oldPassphrase, const QString &newPassphrase);
    void killRekeyAfterFirstArchive(KeyKind oldKind, const QString &oldPassphrase, KeyKind newKind,
                                    const QString &newPassphrase);

    std::unique_ptr<CommandFixture> fixture;
    std::unique_ptr<PassphraseCommands> commands;
    QStringList archives;
};

void TestPassphraseCommands::init()
{
    Settings::setMasterPassphraseSet(false);
    fixture = std::make_unique<CommandFixture>();
    archives = QStringList{CommandFixture::createArchive(QStringLiteral("Notes"), 2),
                           CommandFixture::createArchive(QStringLiteral("Other"), 1),
                           CommandFixture::createArchive(QStringLiteral("Third"), 1)};
    fixture->dialogs.on("RekeyProgressDialog",
                        [](QDialog *dialog) { return DialogScript::execWithTimeout(dialog); });
}

void TestPassphraseCommands::cleanup()
{
    commands.reset();
    fixture.reset();
}

// Every archive opens with key alone (not with the setting's key nor with a passphrase used as
// the key itself), the catalogue holds it and the window lists the vault.
void TestPassphraseCommands::checkVaultUnder(const ArchiveKey &key)
{
    for (const QString &fileName : qAsConst(archives)) {
        QVERIFY2(opensWith(fileName, key), qPrintable(fileName));
        for (const QString &other :
             {Settings::defaultArchiveKey(), firstPassphrase, secondPassphrase}) {
            if (ArchiveKey(other) != key)
                QVERIFY2(!opensWith(fileName, other), qPrintable(fileName + " " + other));
        }
    }
    QCOMPARE(fixture->catalogue.key(), key);
    QCOMPARE(fixture->archiveNames(), QStringList({"Notes", "Other", "Third"}));
}

// checkVaultUnder the key that the check file says passphrase has, which the catalogue holds.
void TestPassphraseCommands::checkVaultUnderPassphrase(const QString &passphrase)
{
    const ArchiveKey key = fixture->catalogue.key();
    QVERIFY(PassphraseCheck(checkPath()).accepts(key));
    QVERIFY(!PassphraseCheck(checkPath()).isLegacy());
    checkVaultUnder(key);
    const QString shell = TestFolders::runSqlcipherShell(
        CommandFixture::archivePath(archives.first()),
        QStringLiteral("PRAGMA key = \"%1\";\nselect count(*) from ItemLists;\n")
            .arg(ReferenceKey::rawKeyForm(checkPath(), passphrase)));
    QCOMPARE(shell.trimmed(), QStringLiteral("2"));
}

// At the program's own cost of the derivation, as a user's vault gets it.
void TestPassphraseCommands::setChangeAndRemove()
{
    fixture->openWindow();
    commands = std::make_unique<PassphraseCommands>(fixture->catalogue, fixture->window);
    const auto shown = [this](const char *action) {
        return fixture->window->findChild<QAction *>(QLatin1String(action))->isVisible();
    };

    fixture->dialogs.on("PassphraseDialog", answerPassphraseDialog(QString(), firstPassphrase));
    commands->setPassphrase();
    checkVaultUnderPassphrase(firstPassphrase);
    QVERIFY(Settings::masterPassphraseSet());
    QVERIFY(!shown("actionSetPassphrase") && shown("actionChangePassphrase") &&
            shown("actionRemovePassphrase") && shown("actionLock"));
    QFile check(checkPath());
    QVERIFY(check.open(QIODevice::ReadOnly));
    QVERIFY(check.readAll().contains(
        "\nmemory=" + QByteArray::number(KeyDerivation::programCost().memoryBytes) + '\n'));

    fixture->dialogs.on("PassphraseDialog",
                        answerPassphraseDialog(firstPassphrase, secondPassphrase));
    commands->changePassphrase();
    checkVaultUnderPassphrase(secondPassphrase);
    QVERIFY(Settings::masterPassphraseSet());

    fixture->dialogs.on("PassphraseDialog", answerPassphraseDialog(secondPassphrase, QString()));
    fixture->answers = QStringList{UserPrompt::yes};
    commands->removePassphrase();
    checkVaultUnder(Settings::defaultArchiveKey());
    QVERIFY(!Settings::masterPassphraseSet());
    QVERIFY(shown("actionSetPassphrase") && !shown("actionChangePassphrase") &&
            !shown("actionRemovePassphrase") && !shown("actionLock"));
    QCOMPARE(fixture->prompts(),
             (QStringList{setMessage, changedMessage, "question 取消主密码: " + removeQuestion,
                          removedMessage}));
}

// The vault under firstPassphrase, listed in a shown window.
void TestPassphraseCommands::openWithPassphrase()
{
    const VaultRekey::Outcome outcome = VaultRekey(cheap).run(
        KeyKind::SettingKey, Settings::defaultArchiveKey(), KeyKind::Passphrase, firstPassphrase);
    QVERIFY(outcome.finished);
    fixture->catalogue.setKey(outcome.key);
    fixture->openWindow();
    commands = std::make_unique<PassphraseCommands>(fixture->catalogue, fixture->window, cheap);
}

// The current passphrase typed, the new fields empty, "确定": refused in the dialog, which
// stays open; the vault stays under the passphrase.
void TestPassphraseCommands::changeWithEmptyNewFieldsIsRefused()
{
    openWithPassphrase();
    QString refusal;
    fixture->dialogs.on("PassphraseDialog", [&](QDialog *dialog) {
        fill(dialog, "edCurrent", firstPassphrase);
        dialog->findChild<QPushButton *>(QStringLiteral("pbOK"))->click();
        refusal = dialog->findChild<QLabel *>(QStringLiteral("lbError"))->text();
        return dialog->result();
    });

    commands->changePassphrase();

    QCOMPARE(refusal, QStringLiteral("请输入新主密码。要取消主密码，请使用“取消主密码”。"));
    QCOMPARE(fixture->dialogs.count("RekeyProgressDialog"), 0);
    QVERIFY(Settings::masterPassphraseSet());
    checkVaultUnderPassphrase(firstPassphrase);
}

void TestPassphraseCommands::removeAsksFirst_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("是") << UserPrompt::yes;
    QTest::newRow("否") << "";
}

// What removing means is said before anything is asked or changed; "否" is the default.
void TestPassphraseCommands::removeAsksFirst()
{
    QFETCH(QString, answer);
    openWithPassphrase();
    fixture->dialogs.on("PassphraseDialog", answerPassphraseDialog(firstPassphrase, QString()));
    fixture->answers = QStringList{answer};

    commands->removePassphrase();

    QCOMPARE(fixture->prompts().value(0), "question 取消主密码: " + removeQuestion);
    QVERIFY(fixture->requests.first().stopIsDefault);
    const bool removed = answer == UserPrompt::yes;
    QCOMPARE(fixture->dialogs.count("PassphraseDialog"), removed ? 1 : 0);
    QCOMPARE(Settings::masterPassphraseSet(), !removed);
    if (removed)
        checkVaultUnder(Settings::defaultArchiveKey());
    else
        checkVaultUnderPassphrase(firstPassphrase);
}

void TestPassphraseCommands::killRekeyAfterFirstArchive(KeyKind oldKind,
                                                        const QString &oldPassphrase,
                                                        KeyKind newKind,
                                                        const QString &newPassphrase)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(childArgument), QString::number(int(oldKind)), oldPassphrase,
                 QString::number(int(newKind)), newPassphrase});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY(VaultRekey().isPending());
}

void TestPassphraseCommands::pendingJobIsFinished_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<KeyKind>("newKind");
    QTest::addColumn<QString>("newPassphrase");
    QTest::addColumn<QStringList>("asked");   // the passphrases the user is asked for, in order
    QTest::addColumn<QStringList>("told");    // what the user is told, in order
    QTest::addColumn<bool>("earlierVersion"); // the marker without its MACs
    for (const bool earlier : {false, true}) {
        const QString version = earlier ? " (earlier version's marker)" : "";
        QTest::addRow("set%s", qPrintable(version))
            << Start::SettingKey << KeyKind::Passphrase << secondPassphrase
            << QStringList{secondPassphrase} << QStringList{setMessage} << earlier;
        // The removal is asked about before any passphrase.
        QTest::addRow("removed%s", qPrintable(version))
            << Start::Passphrase << KeyKind::SettingKey << QString() << QStringList{firstPassphrase}
            << QStringList{removeQuestionPrompt, removedMessage} << earlier;
        // The passphrase stays as it was: nothing says it was changed, the user is advised to.
        QTest::addRow("moved to the derived key%s", qPrintable(version))
            << Start::LegacyPassphrase << KeyKind::Passphrase << firstPassphrase
            << QStringList{firstPassphrase} << QStringList{movedMessage} << earlier;
    }
    QTest::newRow("changed") << Start::Passphrase << KeyKind::Passphrase << secondPassphrase
                             << QStringList{firstPassphrase, secondPassphrase}
                             << QStringList{changedMessage} << false;
}

void TestPassphraseCommands::pendingJobIsFinished()
{
    QFETCH(Start, start);
    QFETCH(KeyKind, newKind);
    QFETCH(QString, newPassphrase);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, told);
    QFETCH(bool, earlierVersion);
    if (start == Start::Passphrase)
        QVERIFY(VaultRekey(cheap)
                    .run(KeyKind::SettingKey, Settings::defaultArchiveKey(), KeyKind::Passphrase,
                         firstPassphrase)
                    .finished);
    if (start == Start::LegacyPassphrase)
        QVERIFY(LegacyVault::setPassphrase(firstPassphrase));
    const KeyKind oldKind = start == Start::SettingKey ? KeyKind::SettingKey : KeyKind::Passphrase;
    killRekeyAfterFirstArchive(oldKind, firstPassphrase, newKind, newPassphrase);
    QVERIFY(!earlierVersion || stripMacs());
    fixture->answers = QStringList{UserPrompt::yes};

    QStringList messages;
    QStringList toGive = asked;
    fixture->dialogs.on("UnlockDialog", [&](QDialog *dialog) {
        messages << dialog->findChild<QLabel *>(QStringLiteral("lbMessage"))->text();
        fill(dialog, "edPassphrase", toGive.takeFirst());
        DialogScript::pushButton(dialog, QStringLiteral("解锁"))->click();
        return dialog->result();
    });
    commands = std::make_unique<PassphraseCommands>(fixture->catalogue, nullptr, cheap);
    QCOMPARE(commands->finishPendingJob(), PassphraseCommands::Pending::Resumed);

    QCOMPARE(messages.size(), asked.size());
    QCOMPARE(fixture->prompts(), told);
    QVERIFY(!VaultRekey().isPending());
    QCOMPARE(Settings::masterPassphraseSet(), newKind == KeyKind::Passphrase);
    fixture->openWindow();
    if (newKind == KeyKind::Passphrase)
        checkVaultUnderPassphrase(newPassphrase);
    else
        checkVaultUnder(Settings::defaultArchiveKey());
}

void TestPassphraseCommands::quittingLeavesThePendingJob()
{
    killRekeyAfterFirstArchive(KeyKind::SettingKey, QString(), KeyKind::Passphrase,
                               firstPassphrase);
    fixture->dialogs.on("UnlockDialog", [](QDialog *) { return int(QDialog::Rejected); });
    fixture->catalogue.forgetKey();
    commands = std::make_unique<PassphraseCommands>(fixture->catalogue, nullptr, cheap);

    QCOMPARE(commands->finishPendingJob(), PassphraseCommands::Pending::Quit);
    QVERIFY(VaultRekey().isPending());
    QVERIFY(fixture->catalogue.key().isEmpty());
}

// The vault under firstPassphrase with a kept version, no job pending; its key.
ArchiveKey TestPassphraseCommands::vaultAtRestUnderPassphrase()
{
    if (!ArchiveVersions().keep(archives.first()))
        return ArchiveKey();
    const VaultRekey::Outcome outcome = VaultRekey(cheap).run(
        KeyKind::SettingKey, Settings::defaultArchiveKey(), KeyKind::Passphrase, firstPassphrase);
    return outcome.finished ? outcome.key : ArchiveKey();
}

// The user gives oldPassphrase when asked for the passphrase before the change, newPassphrase
// when asked for the new one.
void TestPassphraseCommands::answerUnlocksWith(const QString &oldPassphrase,
                                               const QString &newPassphrase)
{
    fixture->dialogs.on("UnlockDialog", [oldPassphrase, newPassphrase](QDialog *dialog) {
        const bool askedNew = dialog->findChild<QLabel *>(QStringLiteral("lbMessage"))
                                  ->text()
                                  .contains(QStringLiteral("新的主密码"));
        fill(dialog, "edPassphrase", askedNew ? newPassphrase : oldPassphrase);
        DialogScript::pushButton(dialog, QStringLiteral("解锁"))->click();
        return dialog->result();
    });
    commands = std::make_unique<PassphraseCommands>(fixture->catalogue, nullptr, cheap);
}

void TestPassphraseCommands::plantedMarkerChangesNothing_data()
{
    QTest::addColumn<KeyKind>("oldKind");
    QTest::addColumn<KeyKind>("newKind");
    QTest::addColumn<bool>("done");
    QTest::addColumn<Mac>("mac");
    QTest::addColumn<bool>("refused"); // the user is told the marker does not verify
    const QList<QPair<Mac, const char *>> macs = {{Mac::Missing, "no MAC"},
                                                  {Mac::Public, "MAC under the setting's key"},
                                                  {Mac::Right, "MAC under the user's key"}};
    for (const KeyKind oldKind : {KeyKind::SettingKey, KeyKind::Passphrase}) {
        for (const KeyKind newKind : {KeyKind::SettingKey, KeyKind::Passphrase}) {
            for (const bool done : {false, true}) {
                for (const auto &[mac, macName] : macs) {
                    const bool bothSetting =
                        oldKind == KeyKind::SettingKey && newKind == KeyKind::SettingKey;
                    // No new check file was planted: a job to a passphrase that still needs one
                    // is refused, and so is a change between two passphrases without a MAC.
                    const bool refused = bothSetting || mac == Mac::Public ||
                                         (newKind == KeyKind::Passphrase && !done) ||
                                         (oldKind == KeyKind::Passphrase &&
                                          newKind == KeyKind::Passphrase && mac == Mac::Missing);
                    QTest::addRow("old=%s new=%s%s, %s", wordOf(oldKind).constData(),
                                  wordOf(newKind).constData(), done ? " archives=done" : "",
                                  macName)
                        << oldKind << newKind << done << mac << refused;
                }
            }
        }
    }
}

// A vault under the user's passphrase, with a kept version, and a marker that someone put into
// its folder. The user gives the passphrase whenever asked, and answers "否" to the removal
// question, except where the MAC is one anyone can compute: there "是", so that the MAC's check
// is what stops it. No archive, version, check file or setting changes.
void TestPassphraseCommands::plantedMarkerChangesNothing()
{
    QFETCH(KeyKind, oldKind);
    QFETCH(KeyKind, newKind);
    QFETCH(bool, done);
    QFETCH(Mac, mac);
    QFETCH(bool, refused);
    const ArchiveKey userKey = vaultAtRestUnderPassphrase();
    QVERIFY(!userKey.isEmpty());
    QVERIFY(plant(plantedMarker(oldKind, newKind, done, mac, userKey, ArchiveKey())));
    const QMap<QString, QByteArray> before = vaultBytes();
    QVERIFY(before.contains(
        ArchiveVersions::folderName + '/' +
        QFileInfo(ArchiveVersions().list(archives.first()).value(0).path).fileName()));
    if (mac == Mac::Public)
        fixture->answers = QStringList{UserPrompt::yes};
    answerUnlocksWith(firstPassphrase, firstPassphrase);

    const PassphraseCommands::Pending pending = commands->finishPendingJob();

    QVERIFY(pending != PassphraseCommands::Pending::Quit);
    const QMap<QString, QByteArray> after = vaultBytes();
    QCOMPARE(after.keys(), before.keys());
    for (const QString &name : before.keys())
        QVERIFY2(after.value(name) == before.value(name), qPrintable(name));
    QVERIFY(Settings::masterPassphraseSet());
    const bool removal = oldKind == KeyKind::Passphrase && newKind == KeyKind::SettingKey;
    if (removal) {
        QCOMPARE(fixture->prompts().value(0), removeQuestionPrompt);
        QVERIFY(fixture->requests.first().stopIsDefault);
    }
    if (removal && mac != Mac::Public)
        QCOMPARE(fixture->dialogs.count("UnlockDialog"), 0);
    QCOMPARE(fixture->prompts().contains(refusedMarker.arg(markerPath())), refused);
    if (refused || removal)
        QVERIFY(VaultRekey().isPending());
}

void TestPassphraseCommands::plantedNewPassphraseChangesNothing_data()
{
    QTest::addColumn<KeyKind>("oldKind");
    QTest::addColumn<bool>("done");
    QTest::addColumn<Mac>("mac");
    QTest::newRow("change, no MAC") << KeyKind::Passphrase << false << Mac::Missing;
    QTest::newRow("change, planter's MAC") << KeyKind::Passphrase << false << Mac::Planter;
    QTest::newRow("change archives=done, planter's MAC")
        << KeyKind::Passphrase << true << Mac::Planter;
    QTest::newRow("set over the passphrase, no MAC")
        << KeyKind::SettingKey << false << Mac::Missing;
    QTest::newRow("set over the passphrase, planter's MAC")
        << KeyKind::SettingKey << false << Mac::Planter;
    QTest::newRow("set over the passphrase archives=done, planter's MAC")
        << KeyKind::SettingKey << true << Mac::Planter;
}

// Beside the marker, a new check file for a passphrase the planter chose, which the user (told
// it by the planter) gives when asked for the new passphrase: the vault never ends under it.
void TestPassphraseCommands::plantedNewPassphraseChangesNothing()
{
    QFETCH(KeyKind, oldKind);
    QFETCH(bool, done);
    QFETCH(Mac, mac);
    const ArchiveKey userKey = vaultAtRestUnderPassphrase();
    QVERIFY(!userKey.isEmpty());
    const ArchiveKey planterKey =
        PassphraseCheck(StorageFolders::vaultFile(VaultRekey::newCheckName))
            .write(secondPassphrase, cheap);
    QVERIFY(!planterKey.isEmpty());
    QVERIFY(plant(plantedMarker(oldKind, KeyKind::Passphrase, done, mac, userKey, planterKey)));
    const QMap<QString, QByteArray> before = vaultBytes();
    answerUnlocksWith(firstPassphrase, secondPassphrase);

    QCOMPARE(commands->finishPendingJob(), PassphraseCommands::Pending::NotResumed);

    QCOMPARE(vaultBytes(), before);
    QVERIFY(Settings::masterPassphraseSet());
    QCOMPARE(fixture->prompts(), QStringList{refusedMarker.arg(markerPath())});
    QVERIFY(VaultRekey().isPending());
}

// A change between two passphrases that an earlier version left unfinished cannot be told from a
// planted one: it is refused, and the vault is left as the killed run left it.
void TestPassphraseCommands::earlierVersionChangeIsRefused()
{
    QVERIFY(!vaultAtRestUnderPassphrase().isEmpty());
    killRekeyAfterFirstArchive(KeyKind::Passphrase, firstPassphrase, KeyKind::Passphrase,
                               secondPassphrase);
    QVERIFY(stripMacs());
    const QMap<QString, QByteArray> before = vaultBytes();
    answerUnlocksWith(firstPassphrase, secondPassphrase);

    QCOMPARE(commands->finishPendingJob(), PassphraseCommands::Pending::NotResumed);

    QCOMPARE(fixture->dialogs.count("UnlockDialog"), 2);
    QCOMPARE(vaultBytes(), before);
    QCOMPARE(fixture->prompts(), QStringList{refusedMarker.arg(markerPath())});
    QVERIFY(VaultRekey().isPending());
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], childArgument) == 0)
        return runChildAndDie(QCoreApplication::arguments());
    TestPassphraseCommands test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_passphrasecommands.moc"
