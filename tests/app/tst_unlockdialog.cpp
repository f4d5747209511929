// The dialog that asks for the master passphrase at start: retries after a wrong passphrase,
// its way out (asking first while changes wait), Esc doing nothing, its masked field, and the
// key's derivation off the GUI thread while the dialog shows it is at work.

#include "DialogScript.h"
#include "HeldWork.h"
#include "UnlockDialog.h"
#include "UserPrompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {
const QString rightPassphrase = QStringLiteral("Tiger-42");
const ArchiveKey rightKey = ArchiveKey(QStringLiteral("the key of Tiger-42"));

QLineEdit *passphraseField(QWidget *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("edPassphrase"));
}

QString labelText(QWidget *dialog, const char *name)
{
    return dialog->findChild<QLabel *>(QLatin1String(name))->text();
}

// What the dialog showed after one try.
struct Try
{
    bool stillOpen;
    QString error;
    QString fieldText;
};

// Clicks "退出", or the title bar's button.
void leave(UnlockDialog *dialog, bool titleBar)
{
    if (titleBar)
        dialog->close();
    else
        QTest::mouseClick(DialogScript::pushButton(dialog, QStringLiteral("退出")), Qt::LeftButton);
}

Try unlockWith(QWidget *dialog, const QString &typed)
{
    QTest::keyClicks(passphraseField(dialog), typed);
    QTest::mouseClick(DialogScript::pushButton(dialog, QStringLiteral("解锁")), Qt::LeftButton);
    return {dialog->isVisible(), labelText(dialog, "lbError"), passphraseField(dialog)->text()};
}
} // namespace

class TestUnlockDialog : public QObject
{
    Q_OBJECT
private slots:
    void looks();
    void retriesUntilRight();
    void quitRejects_data();
    void quitRejects();
    void escapeDoesNothing();
    void quitAsksWhileChangesWait_data();
    void quitAsksWhileChangesWait();
    void messageReplaced();
    void showsItWorksOffTheGuiThread();

private:
    QStringList tried;
    UnlockDialog::Unlocker unlocker()
    {
        return [this](const QString &text) {
            tried << text;
            return text == rightPassphrase ? rightKey : ArchiveKey();
        };
    }
};

void TestUnlockDialog::looks()
{
    UnlockDialog dialog(unlocker());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("解锁 Brisallo"));
    QCOMPARE(labelText(&dialog, "lbMessage"), QStringLiteral("请输入主密码"));
    QCOMPARE(passphraseField(&dialog)->echoMode(), QLineEdit::Password);
    QVERIFY(DialogScript::pushButton(&dialog, QStringLiteral("解锁"))->isDefault());
    QVERIFY(DialogScript::pushButton(&dialog, QStringLiteral("退出")));
}

// Run as the program runs it, through UserPrompt::exec: two wrong tries, then the right one,
// the last pressing Enter.
void TestUnlockDialog::retriesUntilRight()
{
    tried.clear();
    UnlockDialog dialog(unlocker());
    QList<Try> tries;
    DialogScript script;
    script.on("UnlockDialog", [&](QDialog *modal) {
        QTimer::singleShot(0, modal, [&, modal] {
            tries << unlockWith(modal, QStringLiteral("tiger-42"));
            tries << unlockWith(modal, QString());
            QTest::keyClicks(passphraseField(modal), rightPassphrase);
            QTest::keyClick(passphraseField(modal), Qt::Key_Return);
        });
        return DialogScript::execWithTimeout(modal);
    });
    QCOMPARE(UserPrompt::exec(&dialog), int(QDialog::Accepted));
    QCOMPARE(tries.size(), 2);
    for (const Try &each : tries) {
        QVERIFY(each.stillOpen);
        QCOMPARE(each.error, QStringLiteral("主密码不正确，请重试"));
        QCOMPARE(each.fieldText, QString());
    }
    QCOMPARE(tried, (QStringList{"tiger-42", "", rightPassphrase}));
    QCOMPARE(dialog.key(), rightKey);
}

void TestUnlockDialog::quitRejects_data()
{
    QTest::addColumn<bool>("titleBar"); // otherwise "退出"
    QTest::newRow("退出") << false;
    QTest::newRow("title bar") << true;
}

// Leaving checks nothing and hands out no key, even for a passphrase typed already.
void TestUnlockDialog::quitRejects()
{
    QFETCH(bool, titleBar);
    tried.clear();
    UnlockDialog dialog(unlocker());
    dialog.show();
    QTest::keyClicks(passphraseField(&dialog), rightPassphrase);
    leave(&dialog, titleBar);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(dialog.key().isEmpty());
    QVERIFY(tried.isEmpty());
}

// Esc, pressed from habit, neither quits nor unlocks.
void TestUnlockDialog::escapeDoesNothing()
{
    tried.clear();
    UnlockDialog dialog(unlocker());
    dialog.show();
    QTest::keyClicks(passphraseField(&dialog), rightPassphrase);
    QTest::keyClick(passphraseField(&dialog), Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QCOMPARE(passphraseField(&dialog)->text(), rightPassphrase);
    QVERIFY(tried.isEmpty());
}

void TestUnlockDialog::quitAsksWhileChangesWait_data()
{
    QTest::addColumn<bool>("titleBar");
    QTest::addColumn<QString>("answer");
    QTest::newRow("退出, then 是") << false << UserPrompt::yes;
    QTest::newRow("退出, then 否") << false << "";
    QTest::newRow("title bar, then 否") << true << "";
}

// Quitting would lose what an editor holds for the unlock: asked first, "否" the default.
void TestUnlockDialog::quitAsksWhileChangesWait()
{
    QFETCH(bool, titleBar);
    QFETCH(QString, answer);
    QList<UserPrompt::Request> asked;
    UserPrompt::setResponder([&](const UserPrompt::Request &request) {
        asked << request;
        return answer;
    });
    UnlockDialog dialog(unlocker());
    dialog.setChangesWaiting(true);
    dialog.show();
    leave(&dialog, titleBar);
    UserPrompt::setResponder({});

    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().kind, UserPrompt::Question);
    QCOMPARE(asked.first().text, QStringLiteral("有未保存的修改，退出将丢失。是否退出？"));
    QVERIFY(asked.first().stopIsDefault);
    const bool quit = answer == UserPrompt::yes;
    QCOMPARE(dialog.isVisible(), !quit);
    if (quit)
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestUnlockDialog::messageReplaced()
{
    UnlockDialog dialog(unlocker());
    const QString message = QStringLiteral("请输入更改前的主密码<b>");
    dialog.setMessage(message);
    QCOMPARE(labelText(&dialog, "lbMessage"), message);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lbMessage"))->textFormat(), Qt::PlainText);
}

// While the key is derived the dialog says so, takes no input and cannot be left; once it is
// done, the dialog looks as before (here after a wrong passphrase).
void TestUnlockDialog::showsItWorksOffTheGuiThread()
{
    std::unique_ptr<HeldWork> held;
    UnlockDialog dialog([&held](const QString &) {
        held->hold();
        return ArchiveKey();
    });
    const auto working = [&dialog] {
        return dialog.findChild<QLabel *>(QStringLiteral("lbWorking"))->isVisible() &&
               dialog.findChild<QWidget *>(QStringLiteral("pbWorking"))->isVisible();
    };
    const auto takesInput = [&dialog] {
        return passphraseField(&dialog)->isEnabled() &&
               DialogScript::pushButton(&dialog, QStringLiteral("解锁"))->isEnabled() &&
               DialogScript::pushButton(&dialog, QStringLiteral("退出"))->isEnabled();
    };
    // Even the question before quitting waits for the check's end.
    dialog.setChangesWaiting(true);
    QList<UserPrompt::Request> asked;
    UserPrompt::setResponder([&asked](const UserPrompt::Request &request) {
        asked << request;
        return QString();
    });
    dialog.show();
    QVERIFY(!working());
    QVERIFY(takesInput());
    bool workingShown = false;
    bool inputTaken = true;
    bool stayedOpen = false;
    held = std::make_unique<HeldWork>([&] {
        workingShown = working();
        inputTaken = passphraseField(&dialog)->isEnabled() ||
                     DialogScript::pushButton(&dialog, QStringLiteral("解锁"))->isEnabled() ||
                     DialogScript::pushButton(&dialog, QStringLiteral("退出"))->isEnabled();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        stayedOpen = dialog.isVisible();
    });

    unlockWith(&dialog, QStringLiteral("wrong"));
    UserPrompt::setResponder({});

    QVERIFY(held->looked());
    QVERIFY(held->heldOffGuiThread());
    QVERIFY(workingShown);
    QVERIFY(!inputTaken);
    QVERIFY(stayedOpen);
    QVERIFY(asked.isEmpty());
    QVERIFY(dialog.isVisible());
    QVERIFY(!working());
    QVERIFY(takesInput());
    QCOMPARE(labelText(&dialog, "lbError"), QStringLiteral("主密码不正确，请重试"));
}

QTEST_MAIN(TestUnlockDialog)
#include "tst_unlockdialog.moc"
