// Setting, changing and removing the master passphrase over real archives in a shown window:
// each time every archive opens with the new key only and is listed again, and the user is told
// what is now in force; removing asks first, and changing never removes; and the end of a
// re-encryption that a killed run left unfinished.

#include "CommandFixture.h"
#include "DialogScript.h"
#include "ItemStore.h"
#include "MainWindow.h"
#include "PassphraseCommands.h"
#include "Settings.h"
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
const QString removeQuestion =
    QStringLiteral("取消后，保险箱只用程序自带的公开密钥加密，任何人都能打开。是否取消主密码？");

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

bool opensWith(const QString &fileName, const QString &key)
{
    ArchiveRecord record;
    return ItemStore(CommandFixture::archivePath(fileName), key).readArchiveRecord(record);
}

QString keyOf(KeyKind kind, const QString &passphrase)
{
    return kind == KeyKind::Passphrase ? passphrase : Settings::defaultArchiveKey();
}

// A re-encryption that dies by SIGKILL as soon as its first archive is done.
int runChildAndDie(const QStringList &arguments)
{
    const auto oldKind = KeyKind(arguments.at(2).toInt());
    const auto newKind = KeyKind(arguments.at(4).toInt());
    VaultRekey().run(oldKind, keyOf(oldKind, arguments.at(3)), newKind,
                     keyOf(newKind, arguments.at(5)), [](int done, int) {
                         if (done == 1)
                             ::raise(SIGKILL);
                     });
    return 1;
}
} // namespace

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
    void checkVaultUnder(const QString &key);
    void openWithPassphrase();
    void killRekeyAfterFirstArchive(KeyKind oldKind, const QString &oldKey, KeyKind newKind,
                                    const QString &newKey);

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

// Every archive opens with key alone, the catalogue holds it and the window lists the vault.
void TestPassphraseCommands::checkVaultUnder(const QString &key)
{
    for (const QString &fileName : qAsConst(archives)) {
        QVERIFY2(opensWith(fileName, key), qPrintable(fileName));
        for (const QString &other :
             {Settings::defaultArchiveKey(), QStringLiteral("first passphrase"),
              QStringLiteral("second passphrase")}) {
            if (other != key)
                QVERIFY2(!opensWith(fileName, other), qPrintable(fileName + " " + other));
        }
    }
    QCOMPARE(fixture->catalogue.key(), key);
    QCOMPARE(fixture->archiveNames(), QStringList({"Notes", "Other", "Third"}));
}

void TestPassphraseCommands::setChangeAndRemove()
{
    fixture->openWindow();
    commands = std::make_unique<PassphraseCommands>(fixture->catalogue, fixture->window);
    const auto shown = [this](const char *action) {
        return fixture->window->findChild<QAction *>(QLatin1String(action))->isVisible();
    };

    fixture->dialogs.on("PassphraseDialog",
                        answerPassphraseDialog(QString(), QStringLiteral("first passphrase")));
    commands->setPassphrase();
    checkVaultUnder(QStringLiteral("first passphrase"));
    QVERIFY(Settings::masterPassphraseSet());
    QVERIFY(!shown("actionSetPassphrase") && shown("actionChangePassphrase") &&
            shown("actionRemovePassphrase") && shown("actionLock"));
    const QString shell = TestFolders::runSqlcipherShell(
        CommandFixture::archivePath(archives.first()),
        QStringLiteral("PRAGMA key = 'first passphrase';\nselect count(*) from ItemLists;\n"));
    QCOMPARE(shell.trimmed(), QStringLiteral("2"));

    fixture->dialogs.on("PassphraseDialog",
                        answerPassphraseDialog(QStringLiteral("first passphrase"),
                                               QStringLiteral("second passphrase")));
    commands->changePassphrase();
    checkVaultUnder(QStringLiteral("second passphrase"));
    QVERIFY(Settings::masterPassphraseSet());

    fixture->dialogs.on("PassphraseDialog",
                        answerPassphraseDialog(QStringLiteral("second passphrase"), QString()));
    fixture->answers = QStringList{UserPrompt::yes};
    commands->removePassphrase();
    checkVaultUnder(Settings::defaultArchiveKey());
    QVERIFY(!Settings::masterPassphraseSet());
    QVERIFY(shown("actionSetPassphrase") && !shown("actionChangePassphrase") &&
            !shown("actionRemovePassphrase") && !shown("actionLock"));
    QCOMPARE(fixture->prompts(),
             (QStringList{
                 "information 主密码: 主密码已设置。保险箱现在用主密码加密，启动和锁定后须输入"
                 "主密码才能打开。",
                 "information 主密码: 主密码已更改。保险箱现在用新的主密码加密，原来的主密码不再"
                 "有效。",
                 "question 取消主密码: " + removeQuestion,
                 "information 主密码: 主密码已取消。保险箱现在只用程序自带的公开密钥加密，任何人"
                 "都能打开。"}));
}

// The vault under "first passphrase", listed in a shown window.
void TestPassphraseCommands::openWithPassphrase()
{
    QVERIFY(VaultRekey()
                .run(KeyKind::SettingKey, Settings::defaultArchiveKey(), KeyKind::Passphrase,
                     QStringLiteral("first passphrase"))
                .finished);
    fixture->catalogue.setKey(QStringLiteral("first passphrase"));
    fixture->openWindow();
    commands = std::make_unique<PassphraseCommands>(fixture->catalogue, fixture->window);
}

// The current passphrase typed, the new fields empty, "确定": refused in the dialog, which
// stays open; the vault stays under the passphrase.
void TestPassphraseCommands::changeWithEmptyNewFieldsIsRefused()
{
    openWithPassphrase();
    QString refusal;
    fixture->dialogs.on("PassphraseDialog", [&](QDialog *dialog) {
        fill(dialog, "edCurrent", QStringLiteral("first passphrase"));
        dialog->findChild<QPushButton *>(QStringLiteral("pbOK"))->click();
        refusal = dialog->findChild<QLabel *>(QStringLiteral("lbError"))->text();
        return dialog->result();
    });

    commands->changePassphrase();

    QCOMPARE(refusal, QStringLiteral("请输入新主密码。要取消主密码，请使用“取消主密码”。"));
    QCOMPARE(fixture->dialogs.count("RekeyProgressDialog"), 0);
    QVERIFY(Settings::masterPassphraseSet());
    checkVaultUnder(QStringLiteral("first passphrase"));
    QCOMPARE(fixture->prompts(), QStringList());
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
    fixture->dialogs.on("PassphraseDialog",
                        answerPassphraseDialog(QStringLiteral("first passphrase"), QString()));
    fixture->answers = QStringList{answer};

    commands->removePassphrase();

    QCOMPARE(fixture->prompts().value(0), "question 取消主密码: " + removeQuestion);
    QVERIFY(fixture->requests.first().stopIsDefault);
    const bool removed = answer == UserPrompt::yes;
    QCOMPARE(fixture->dialogs.count("PassphraseDialog"), removed ? 1 : 0);
    QCOMPARE(Settings::masterPassphraseSet(), !removed);
    checkVaultUnder(removed ? Settings::defaultArchiveKey() : QStringLiteral("first passphrase"));
}

void TestPassphraseCommands::killRekeyAfterFirstArchive(KeyKind oldKind, const QString &oldKey,
                                                        KeyKind newKind, const QString &newKey)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(childArgument), QString::number(int(oldKind)), oldKey,
                 QString::number(int(newKind)), newKey});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY(VaultRekey().isPending());
}

void TestPassphraseCommands::pendingJobIsFinished_data()
{
    QTest::addColumn<KeyKind>("oldKind");
    QTest::addColumn<KeyKind>("newKind");
    QTest::addColumn<QStringList>("asked"); // the passphrases the user is asked for, in order
    QTest::newRow("set") << KeyKind::SettingKey << KeyKind::Passphrase
                         << QStringList{"second passphrase"};
    QTest::newRow("changed") << KeyKind::Passphrase << KeyKind::Passphrase
                             << QStringList{"first passphrase", "second passphrase"};
    QTest::newRow("removed") << KeyKind::Passphrase << KeyKind::SettingKey
                             << QStringList{"first passphrase"};
}

void TestPassphraseCommands::pendingJobIsFinished()
{
    QFETCH(KeyKind, oldKind);
    QFETCH(KeyKind, newKind);
    QFETCH(QStringList, asked);
    if (oldKind == KeyKind::Passphrase)
        QVERIFY(VaultRekey()
                    .run(KeyKind::SettingKey, Settings::defaultArchiveKey(), KeyKind::Passphrase,
                         QStringLiteral("first passphrase"))
                    .finished);
    killRekeyAfterFirstArchive(oldKind, QStringLiteral("first passphrase"), newKind,
                               QStringLiteral("second passphrase"));

    QStringList messages;
    QStringList toGive = asked;
    fixture->dialogs.on("UnlockDialog", [&](QDialog *dialog) {
        messages << dialog->findChild<QLabel *>(QStringLiteral("lbMessage"))->text();
        fill(dialog, "edPassphrase", toGive.takeFirst());
        DialogScript::pushButton(dialog, QStringLiteral("解锁"))->click();
        return dialog->result();
    });
    commands = std::make_unique<PassphraseCommands>(fixture->catalogue, nullptr);
    QVERIFY(commands->finishPendingJob());

    QCOMPARE(messages.size(), asked.size());
    QVERIFY(!VaultRekey().isPending());
    QCOMPARE(Settings::masterPassphraseSet(), newKind == KeyKind::Passphrase);
    fixture->openWindow();
    checkVaultUnder(keyOf(newKind, QStringLiteral("second passphrase")));
}

void TestPassphraseCommands::quittingLeavesThePendingJob()
{
    killRekeyAfterFirstArchive(KeyKind::SettingKey, QString(), KeyKind::Passphrase,
                               QStringLiteral("first passphrase"));
    fixture->dialogs.on("UnlockDialog", [](QDialog *) { return int(QDialog::Rejected); });
    fixture->catalogue.forgetKey();
    commands = std::make_unique<PassphraseCommands>(fixture->catalogue, nullptr);

    QVERIFY(!commands->finishPendingJob());
    QVERIFY(VaultRekey().isPending());
    QCOMPARE(fixture->catalogue.key(), QString());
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
