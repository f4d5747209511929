// The program's tray icon, where the desktop has one (the tests decide, as an offscreen desktop
// has none): its menu shows the window, locks and quits; closing the window with its setting
// hides it there, minimising it with its setting locks, and the end of a sync while the window
// is out of sight is told on the desktop. Without a tray the window closes as ever. Real sync
// server on loopback and a gRPC client as the phone where a sync ends.

#include "ArchiveFormat.h"
#include "DialogScript.h"
#include "MainWindow.h"
#include "Program.h"
#include "ProgramTray.h"
#include "Settings.h"
#include "StorageFolders.h"
#include "SyncRun.h"
#include "SyncTestClient.h"
#include "TestFolders.h"
#include "TestHttpServer.h"
#include "UserPrompt.h"
#include "VaultRekey.h"
#include "WindowProbe.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>
#include <memory>

using rootMessage::CommandMessage;
using namespace WindowProbe;

namespace {
const QString passphrase = QStringLiteral("tray and lock");

QMenu *trayMenu()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("trayMenu"))
            return qobject_cast<QMenu *>(widget);
    }
    return nullptr;
}

void triggerTrayAction(const char *name)
{
    QMenu *menu = trayMenu();
    QVERIFY(menu);
    QAction *action = menu->findChild<QAction *>(QLatin1String(name));
    QVERIFY(action);
    action->trigger();
}

QAction *windowAction(const QWidget *window, const char *name)
{
    return window->findChild<QAction *>(QLatin1String(name));
}

// Runs what the event loop holds now, and so what was queued before the call.
void runQueuedWork()
{
    bool ran = false;
    QMetaObject::invokeMethod(
        qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(ran);
}
} // namespace

class TestProgramTray : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void closingTheWindow_data();
    void closingTheWindow();
    void trayShowsAndLocks();
    void minimising_data();
    void minimising();
    void syncEndOutOfSightIsNotified_data();
    void syncEndOutOfSightIsNotified();
    // Last: once the program has quit, no event loop of this process runs again.
    void trayQuitEndsTheProgram();

private:
    void useTray(bool available);
    void setPassphrase();
    // The program unlocked and its window shown, as after a pairing.
    void showProgram();
    // Goes on without the phone in the first pairing dialog; keeps the token it showed.
    void goOnWithoutPhone();

    std::unique_ptr<DialogScript> dialogs;
    std::unique_ptr<Program> program;
    QPointer<MainWindow> window;
    QString shownToken;
};

void TestProgramTray::init()
{
    TestFolders::resetVaultAndTemp();
    Settings::setMasterPassphraseSet(false);
    Settings::setCloseToTray(false);
    Settings::setLockOnMinimize(false);
    dialogs = std::make_unique<DialogScript>();
    dialogs->on("UnlockDialog", [](QDialog *dialog) {
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("edPassphrase")),
                         passphrase);
        DialogScript::pushButton(dialog, QStringLiteral("解锁"))->click();
        return dialog->result();
    });
    shownToken.clear();
}

void TestProgramTray::cleanup()
{
    UserPrompt::setResponder({});
    program.reset();
    dialogs.reset();
    ProgramTray::setAvailability({});
}

void TestProgramTray::useTray(bool available)
{
    ProgramTray::setAvailability([available] { return available; });
}

void TestProgramTray::setPassphrase()
{
    QVERIFY(VaultRekey(KeyDerivation::interactiveCost())
                .run(VaultRekey::KeyKind::SettingKey, Settings::defaultArchiveKey(),
                     VaultRekey::KeyKind::Passphrase, passphrase)
                .finished);
    QVERIFY(Settings::masterPassphraseSet());
}

void TestProgramTray::showProgram()
{
    program = std::make_unique<Program>();
    window = program->window();
    QVERIFY(program->unlockVault());
    window->show();
}

void TestProgramTray::goOnWithoutPhone()
{
    dialogs->on("QRCodeDialog", [this](QDialog *dialog) {
        dialog->show();
        shownToken = shownPairingToken(dialog);
        DialogScript::pushButton(dialog, QStringLiteral("暂不连接手机"))->click();
        return dialog->result();
    });
}

void TestProgramTray::closingTheWindow_data()
{
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("closeToTray");
    QTest::addColumn<bool>("hidden"); // otherwise closed and destroyed
    QTest::newRow("tray, setting on") << true << true << true;
    QTest::newRow("tray, setting off") << true << false << false;
    QTest::newRow("no tray, setting on") << false << true << false;
}

// The setting is the tools menu's, offered only with a tray, and kept in the settings.
void TestProgramTray::closingTheWindow()
{
    QFETCH(bool, tray);
    QFETCH(bool, closeToTray);
    QFETCH(bool, hidden);
    useTray(tray);
    if (!tray)
        Settings::setCloseToTray(closeToTray);
    showProgram();
    QAction *setting = windowAction(window, "actionCloseToTray");
    QCOMPARE(setting->isVisible(), tray);
    QCOMPARE(windowAction(window, "actionLockOnMinimize")->isVisible(), tray);
    QCOMPARE(trayMenu() != nullptr, tray);
    if (tray) {
        setting->setChecked(closeToTray);
        QCOMPARE(Settings::closeToTray(), closeToTray);
    }

    window->close();

    if (hidden) {
        QVERIFY(window);
        QVERIFY(!window->isVisible());
    } else {
        QTRY_VERIFY(!window);
    }
}

// 显示 brings back the window the tray holds, never one that was not shown yet; 锁定 locks.
void TestProgramTray::trayShowsAndLocks()
{
    useTray(true);
    setPassphrase();
    Settings::setCloseToTray(true);
    program = std::make_unique<Program>();
    window = program->window();
    QVERIFY(program->unlockVault());

    triggerTrayAction("actionTrayShow");
    QVERIFY(!window->isVisible());

    window->show();
    window->close();
    QVERIFY(!window->isVisible());
    triggerTrayAction("actionTrayShow");
    QVERIFY(window->isVisible());

    QCOMPARE(dialogs->count("UnlockDialog"), 1);
    triggerTrayAction("actionTrayLock");
    QCOMPARE(dialogs->count("UnlockDialog"), 2);
    QVERIFY(window->isVisible());
    QVERIFY(!program->catalogue().key().isEmpty());
}

// The program as it runs: without the phone, then 退出 from the tray.
void TestProgramTray::trayQuitEndsTheProgram()
{
    QTRY_VERIFY2_WITH_TIMEOUT(syncPortFree(), syncPortTaken, 30000);
    useTray(true);
    QPointer<MainWindow> shown;
    QTimer quitOnceShown;
    connect(&quitOnceShown, &QTimer::timeout, this, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *main = qobject_cast<MainWindow *>(widget);
            if (main && main->isVisible()) {
                shown = main;
                quitOnceShown.stop();
                triggerTrayAction("actionTrayQuit");
            }
        }
    });
    quitOnceShown.start(10);
    dialogs->on("QRCodeDialog", [](QDialog *dialog) {
        DialogScript::pushButton(dialog, QStringLiteral("暂不连接手机"))->click();
        return dialog->result();
    });

    const int result = Program::run();

    QCOMPARE(result, 0);
    QCOMPARE(dialogs->seen(), QStringList{"QRCodeDialog"});
    QVERIFY(!quitOnceShown.isActive());
    QVERIFY(!shown);
}

void TestProgramTray::minimising_data()
{
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("lockOnMinimize");
    QTest::addColumn<int>("unlocks");
    QTest::newRow("tray, setting on") << true << true << 2;
    QTest::newRow("tray, setting off") << true << false << 1;
    QTest::newRow("no tray, setting on") << false << true << 1;
}

void TestProgramTray::minimising()
{
    QFETCH(bool, tray);
    QFETCH(bool, lockOnMinimize);
    QFETCH(int, unlocks);
    useTray(tray);
    setPassphrase();
    showProgram();
    QAction *setting = windowAction(window, "actionLockOnMinimize");
    if (tray)
        setting->setChecked(lockOnMinimize);
    else
        Settings::setLockOnMinimize(lockOnMinimize);
    QCOMPARE(Settings::lockOnMinimize(), lockOnMinimize);

    window->showMinimized();
    runQueuedWork();

    QCOMPARE(dialogs->count("UnlockDialog"), unlocks);
    QVERIFY(window);
}

void TestProgramTray::syncEndOutOfSightIsNotified_data()
{
    QTest::addColumn<bool>("inTray");
    QTest::addColumn<int>("kind");
    QTest::newRow("window in the tray") << true << int(UserPrompt::Notification);
    QTest::newRow("window shown") << false << int(UserPrompt::Information);
}

// A run the phone ends with its poll.
void TestProgramTray::syncEndOutOfSightIsNotified()
{
    QFETCH(bool, inTray);
    QFETCH(int, kind);
    QTRY_VERIFY2_WITH_TIMEOUT(syncPortFree(), syncPortTaken, 30000);
    TestHttpServer pairingService;
    pairingService.useAsCloudService();
    pairingService.setResponder([](int, httplib::Response &response) {
        response.set_content(R"({"errorcode":0,"data":{"token":"TRAY"}})", "application/json");
    });
    useTray(true);
    Settings::setCloseToTray(true);
    goOnWithoutPhone();
    program = std::make_unique<Program>();
    window = program->window();
    QVERIFY(program->unlockVault());
    program->start();
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 20000);
    QCOMPARE(shownToken, QStringLiteral("TRAY"));
    if (inTray)
        window->close();
    QList<UserPrompt::Request> told;
    UserPrompt::setResponder([&told](const UserPrompt::Request &request) {
        told << request;
        return QString();
    });
    program->syncRun().setSyncing(true);

    SyncTestClient phone;
    CommandMessage reply;
    QVERIFY(phone.check(shownToken.toStdString(), &reply).ok());

    QTRY_COMPARE(told.size(), 1);
    QCOMPARE(int(told.first().kind), kind);
    QCOMPARE(told.first().title, QStringLiteral("同步"));
    QVERIFY2(told.first().text.startsWith(QStringLiteral("与手机端同步完成！")),
             qPrintable(told.first().text));
    QCOMPARE(window->isVisible(), !inTray);
}

QTEST_MAIN(TestProgramTray)
#include "tst_programtray.moc"
