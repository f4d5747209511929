// Setting, changing and removing the master passphrase over real archives in a shown window:
// each time every archive opens with the new key only and is listed again, and the user is told
// what is now in force; removing asks first, and changing never removes; and the end of a
// re-encryption that a killed run left unfinished, also of the move of an earlier version's
// vault to a derived key, which asks for the passphrase once and says nothing changed it.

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

private:
    void checkVaultUnder(const ArchiveKey &key);
    void checkVaultUnderPassphrase(const QString &passphrase);
    void openWithPassphrase();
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
    QTest::addColumn<QStringList>("asked"); // the passphrases the user is asked for, in order
    QTest::addColumn<QStringList>("told");  // what the user is told at the end
    QTest::newRow("set") << Start::SettingKey << KeyKind::Passphrase << secondPassphrase
                         << QStringList{secondPassphrase} << QStringList{setMessage};
    QTest::newRow("changed") << Start::Passphrase << KeyKind::Passphrase << secondPassphrase
                             << QStringList{firstPassphrase, secondPassphrase}
                             << QStringList{changedMessage};
    QTest::newRow("removed") << Start::Passphrase << KeyKind::SettingKey << QString()
                             << QStringList{firstPassphrase} << QStringList{removedMessage};
    // The passphrase stays as it was: nothing says it was changed.
    QTest::newRow("moved to the derived key")
        << Start::LegacyPassphrase << KeyKind::Passphrase << firstPassphrase
        << QStringList{firstPassphrase} << QStringList();
}

void TestPassphraseCommands::pendingJobIsFinished()
{
    QFETCH(Start, start);
    QFETCH(KeyKind, newKind);
    QFETCH(QString, newPassphrase);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, told);
    if (start == Start::Passphrase)
        QVERIFY(VaultRekey(cheap)
                    .run(KeyKind::SettingKey, Settings::defaultArchiveKey(), KeyKind::Passphrase,
                         firstPassphrase)
                    .finished);
    if (start == Start::LegacyPassphrase)
        QVERIFY(LegacyVault::setPassphrase(firstPassphrase));
    const KeyKind oldKind = start == Start::SettingKey ? KeyKind::SettingKey : KeyKind::Passphrase;
    killRekeyAfterFirstArchive(oldKind, firstPassphrase, newKind, newPassphrase);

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

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], childArgument) == 0)
        return runChildAndDie(QCoreApplication::arguments());
    TestPassphraseCommands test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_passphrasecommands.moc"
