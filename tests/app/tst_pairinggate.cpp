// The pairing gate: the main window stays hidden until a phone has paired through the QR
// dialog, or the user goes on without it, opens the vault after it, and pairs again on
// "手机端同步". Real sync server on loopback, a real HTTP stand-in for the pairing service, a
// gRPC client as the phone.

#include "ArchiveCompareItem.h"
#include "ArchiveFormat.h"
#include "ArchiveListView.h"
#include "DialogScript.h"
#include "ItemModel.h"
#include "MainWindow.h"
#include "Program.h"
#include "ServerService.h"
#include "Settings.h"
#include "StorageFolders.h"
#include "SyncRun.h"
#include "SyncTestClient.h"
#include "TestFolders.h"
#include "TestHttpServer.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"
#include "VaultRekey.h"
#include "WindowProbe.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>
#include <QtTest>
#include <chrono>
#include <grpcpp/grpcpp.h>
#include <memory>
#include <thread>

using rootMessage::CommandMessage;
using namespace WindowProbe;

namespace {
const QString kKey = QStringLiteral("Tx4hW");

void createArchive(const QString &fileName, const QString &name)
{
    QDir().mkpath(StorageFolders::vaultFolder());
    QVERIFY(ArchiveFormat::create(StorageFolders::vaultFolder() + QLatin1Char('/') + fileName, kKey,
                                  name, QStringLiteral("password")));
}

// Counts the times a main window was shown.
class ShowCounter : public QObject
{
public:
    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<MainWindow *>(watched))
            ++shown;
        return false;
    }
};
} // namespace

// The phone: scans the code (reads the dialog's token) and sends its archive list.
class Phone
{
public:
    // Announces the phone's archives with keys; true when the desktop took the list.
    bool announce(const QString &token, const QString &keys)
    {
        pairedToken = token.toStdString();
        CommandMessage request;
        request.set_command(CommandMessage::CMD_DataList);
        request.set_token(pairedToken);
        request.set_keys(keys.toStdString());
        CommandMessage::ArchiveInfo *info = request.add_archiveslist();
        info->set_archivefilename("phoneonly.dat");
        info->set_archivename("phone archive");
        info->set_archivelasttime("2020-02-02 02:02:02");
        info->set_archivesize(10240);
        CommandMessage reply;
        return client.send(request, &reply).ok();
    }

    // Polls once; the file name of an upload instruction, or "" for anything else.
    std::string pollForUpload()
    {
        CommandMessage reply;
        if (!client.check(pairedToken, &reply).ok() ||
            reply.command() != CommandMessage::CMD_PhoneToPC || reply.archiveslist_size() != 1)
            return std::string();
        return reply.archiveslist(0).archivefilename();
    }

    // Uploads name one block every 20 ms, for at most a minute; returns when the desktop
    // ends the stream. True when the desktop ended it before the phone was done.
    bool uploadSlowlyUntilCut(const std::string &name)
    {
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(60));
        rootMessage::ResponseMessage response;
        auto writer = client.stub().sendToServerData(&context, &response);
        const QList<rootMessage::ArchivesData> chunks =
            SyncTestClient::chunksOf(name, QByteArray(3000 * 1024, 'x'));
        bool cut = false;
        for (const rootMessage::ArchivesData &chunk : chunks) {
            if (!writer->Write(chunk)) {
                cut = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        writer->WritesDone();
        return !writer->Finish().ok() && cut;
    }

private:
    SyncTestClient client;
    std::string pairedToken;
};

class TestPairingGate : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pairingDialogOpensWhileTheWindowIsHidden();
    void rejectingTheFirstDialogEndsTheProgram();
    void pairedPhoneOpensTheVault();
    void withoutPhoneListsTheVault();
    void pairingAfterStartingWithoutPhone_data();
    void pairingAfterStartingWithoutPhone();
    void latePhoneWaitsForAnOpenDialog();
    void phoneWithoutKeysIsNeverAccepted_data();
    void phoneWithoutKeysIsNeverAccepted();
    void repairingClosedRefillsWithoutRescan();
    void repairingAcceptedScansAgain();
    void lockDuringComparisonListsEachArchiveOnce();
    void closingDuringATransferStopsTheServer();
    void syncServerThatCannotStartIsReported();
    void endingTheProgramStopsTheSyncServer();

private:
    // Handles the pairing dialog as a phone with keys would: it pairs.
    void pairWith(const QString &keys);
    // Goes on without the phone; the token the dialog showed is kept in shownToken.
    void goOnWithoutPhone();
    // Records the phone's archive list and the proposed direction of each archive.
    void recordComparison();
    // Builds the program and starts it, as running it does but for the event loop.
    void startProgram();
    MainWindow *openWindow();
    void clickSync();

    std::unique_ptr<TestHttpServer> pairingService;
    std::unique_ptr<DialogScript> dialogs;
    std::unique_ptr<Phone> phone;
    std::unique_ptr<Program> program;
    QPointer<MainWindow> window;
    // Whether the main window was visible while each pairing dialog ran.
    QList<bool> windowVisibleDuringPairing;
    QString shownToken;
    // The directions the comparison dialog proposed, by file name.
    QMap<QString, SyncOperation> comparison;
};

void TestPairingGate::init()
{
    TestFolders::resetVaultAndTemp();
    Settings::setMasterPassphraseSet(false);
    QTRY_VERIFY2_WITH_TIMEOUT(syncPortFree(), syncPortTaken, 30000);
    pairingService = std::make_unique<TestHttpServer>();
    pairingService->useAsCloudService();
    int next = 0;
    pairingService->setResponder([next](int, httplib::Response &response) mutable {
        response.set_content(R"({"errorcode":0,"data":{"token":"T)" + std::to_string(++next) +
                                 R"("}})",
                             "application/json");
    });
    dialogs = std::make_unique<DialogScript>();
    phone = std::make_unique<Phone>();
    windowVisibleDuringPairing.clear();
    shownToken.clear();
    comparison.clear();
}

void TestPairingGate::cleanup()
{
    UserPrompt::setResponder({});
    program.reset();
    dialogs.reset();
    phone.reset();
    pairingService.reset();
}

void TestPairingGate::pairWith(const QString &keys)
{
    dialogs->on("QRCodeDialog", [this, keys](QDialog *dialog) {
        windowVisibleDuringPairing.append(window && window->isVisible());
        dialog->show();
        const QString token = shownPairingToken(dialog);
        if (!phone->announce(token, keys))
            qWarning("the sync service refused the phone's list");
        if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 5000))
            dialog->reject();
        return dialog->result();
    });
}

void TestPairingGate::goOnWithoutPhone()
{
    dialogs->on("QRCodeDialog", [this](QDialog *dialog) {
        windowVisibleDuringPairing.append(window && window->isVisible());
        dialog->show();
        shownToken = shownPairingToken(dialog);
        QPushButton *withoutPhone =
            DialogScript::pushButton(dialog, QStringLiteral("暂不连接手机"));
        if (!withoutPhone || !withoutPhone->isVisible())
            return int(QDialog::Rejected);
        withoutPhone->click();
        return dialog->result();
    });
}

void TestPairingGate::recordComparison()
{
    dialogs->on("ArchivesCompareDialog", [this](QDialog *dialog) {
        for (const ArchiveCompareItem *row : dialog->findChildren<ArchiveCompareItem *>()) {
            const ArchiveRecordPtr archive =
                row->pcArchive() ? row->pcArchive() : row->phoneArchive();
            comparison.insert(archive->fileName(), row->operation());
        }
        return int(QDialog::Rejected);
    });
}

void TestPairingGate::startProgram()
{
    program = std::make_unique<Program>();
    window = program->window();
    QVERIFY(program->unlockVault());
    program->start();
}

MainWindow *TestPairingGate::openWindow()
{
    pairWith(kKey);
    startProgram();
    [this] { QTRY_VERIFY_WITH_TIMEOUT(window && window->isVisible(), 20000); }();
    return window;
}

void TestPairingGate::clickSync()
{
    window->findChild<QToolButton *>(QStringLiteral("tbSync"))->click();
}

void TestPairingGate::pairingDialogOpensWhileTheWindowIsHidden()
{
    QElapsedTimer sinceConstruction;
    qint64 openedAfter = -1;
    dialogs->on("QRCodeDialog", [&](QDialog *) {
        openedAfter = sinceConstruction.elapsed();
        windowVisibleDuringPairing.append(window->isVisible());
        return int(QDialog::Rejected);
    });

    sinceConstruction.start();
    startProgram();
    QTRY_VERIFY(openedAfter >= 0);

    QVERIFY2(openedAfter >= 50, qPrintable(QString::number(openedAfter)));
    QCOMPARE(windowVisibleDuringPairing, QList<bool>{false});
}

void TestPairingGate::rejectingTheFirstDialogEndsTheProgram()
{
    ShowCounter shows;
    qApp->installEventFilter(&shows);
    QElapsedTimer sinceRejection;
    qint64 destroyedAfter = -1;
    QPointer<MainWindow> programWindow;
    dialogs->on("QRCodeDialog", [&](QDialog *) {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *main = qobject_cast<MainWindow *>(widget))
                programWindow = main;
        }
        connect(programWindow, &QObject::destroyed, this,
                [&] { destroyedAfter = sinceRejection.elapsed(); });
        sinceRejection.start();
        return int(QDialog::Rejected);
    });

    const int result = Program::run();
    qApp->removeEventFilter(&shows);

    QCOMPARE(result, 0);
    QCOMPARE(dialogs->count("QRCodeDialog"), 1);
    QVERIFY(!programWindow);
    QVERIFY2(destroyedAfter >= 100, qPrintable(QString::number(destroyedAfter)));
    QCOMPARE(shows.shown, 0);
}

void TestPairingGate::pairedPhoneOpensTheVault()
{
    createArchive(QStringLiteral("a.dat"), QStringLiteral("desktop archive"));
    // The phone's keys are not the key the vault opens with: they decide only that it pairs.
    pairWith(QStringLiteral("phone key"));
    QWidget *compareParent = nullptr;
    QMap<QString, SyncOperation> proposed;
    dialogs->on("ArchivesCompareDialog", [&](QDialog *dialog) {
        compareParent = dialog->parentWidget();
        for (const ArchiveCompareItem *row : dialog->findChildren<ArchiveCompareItem *>()) {
            const ArchiveRecordPtr archive =
                row->pcArchive() ? row->pcArchive() : row->phoneArchive();
            proposed.insert(archive->fileName(), row->operation());
        }
        return int(QDialog::Rejected);
    });
    startProgram();
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 20000);

    QCOMPARE(windowVisibleDuringPairing, QList<bool>{false});
    QCOMPARE(dialogs->seen(), QStringList({"QRCodeDialog", "ArchivesCompareDialog"}));
    QCOMPARE(compareParent, window.data());
    // The comparison was cancelled: the list shows the scan made for it.
    QCOMPARE(program->catalogue().key(), Settings::defaultArchiveKey());
    QCOMPARE(archiveRowNames(window), QStringList{QStringLiteral("desktop archive")});
    QCOMPARE(labelText(window, "countLabel"), QStringLiteral("共有文件夹1个"));
    QCOMPARE(proposed, (QMap<QString, SyncOperation>{
                           {QStringLiteral("a.dat"), SyncOperation::PcToPhone},
                           {QStringLiteral("phoneonly.dat"), SyncOperation::PhoneToPc}}));
}

// The vault is shown as after a pairing, with no comparison, and the sync server goes on.
void TestPairingGate::withoutPhoneListsTheVault()
{
    createArchive(QStringLiteral("a.dat"), QStringLiteral("desktop archive"));
    createArchive(QStringLiteral("b.dat"), QStringLiteral("second archive"));
    goOnWithoutPhone();

    startProgram();

    QTRY_VERIFY_WITH_TIMEOUT(window && window->isVisible(), 20000);
    QCOMPARE(windowVisibleDuringPairing, QList<bool>{false});
    QCOMPARE(dialogs->seen(), QStringList{"QRCodeDialog"});
    QCOMPARE(program->catalogue().key(), Settings::defaultArchiveKey());
    QCOMPARE(archiveRowNames(window), QStringList({"desktop archive", "second archive"}));
    QCOMPARE(labelText(window, "countLabel"), QStringLiteral("共有文件夹2个"));
    QVERIFY(!syncPortFree());
}

void TestPairingGate::pairingAfterStartingWithoutPhone_data()
{
    QTest::addColumn<bool>("fromWindow");
    QTest::newRow("手机端同步") << true;
    QTest::newRow("the code scanned before") << false;
}

// A phone paired later, from "手机端同步" or with the code it scanned before the user went on
// without it, gets the comparison of a pairing; "暂不连接手机" is offered at the start only.
void TestPairingGate::pairingAfterStartingWithoutPhone()
{
    QFETCH(bool, fromWindow);
    createArchive(QStringLiteral("a.dat"), QStringLiteral("desktop archive"));
    goOnWithoutPhone();
    recordComparison();
    startProgram();
    QTRY_VERIFY_WITH_TIMEOUT(window && window->isVisible(), 20000);
    QVERIFY(!shownToken.isEmpty());

    bool offeredAgain = false;
    if (fromWindow) {
        dialogs->on("QRCodeDialog", [this, &offeredAgain](QDialog *dialog) {
            offeredAgain =
                DialogScript::pushButton(dialog, QStringLiteral("暂不连接手机"))->isVisible();
            dialog->show();
            if (!phone->announce(shownPairingToken(dialog), kKey))
                qWarning("the sync service refused the phone's list");
            if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 5000))
                dialog->reject();
            return dialog->result();
        });
        clickSync();
    } else {
        QVERIFY(phone->announce(shownToken, kKey));
    }

    QTRY_COMPARE_WITH_TIMEOUT(dialogs->count("ArchivesCompareDialog"), 1, 10000);
    QVERIFY(!offeredAgain);
    QCOMPARE(comparison, (QMap<QString, SyncOperation>{
                             {QStringLiteral("a.dat"), SyncOperation::PcToPhone},
                             {QStringLiteral("phoneonly.dat"), SyncOperation::PhoneToPc}}));
    QTRY_COMPARE(archiveRowNames(window), QStringList{QStringLiteral("desktop archive")});
    QVERIFY(window->isVisible());
}

// A late phone is not compared under a dialog the user has open; a paired phone is not
// compared again when it sends its list once more.
void TestPairingGate::latePhoneWaitsForAnOpenDialog()
{
    createArchive(QStringLiteral("a.dat"), QStringLiteral("desktop archive"));
    goOnWithoutPhone();
    recordComparison();
    startProgram();
    QTRY_VERIFY_WITH_TIMEOUT(window && window->isVisible(), 20000);
    QSignalSpy listArrived(&program->server(), &ServerService::recievePhoneDataListFinish);

    QDialog userDialog(window);
    userDialog.setModal(true);
    userDialog.show();
    QVERIFY(phone->announce(shownToken, kKey));
    QVERIFY(listArrived.wait(5000));
    userDialog.hide();
    QCOMPARE(dialogs->count("ArchivesCompareDialog"), 0);

    QVERIFY(phone->announce(shownToken, kKey));
    QTRY_COMPARE_WITH_TIMEOUT(dialogs->count("ArchivesCompareDialog"), 1, 10000);
    QVERIFY(phone->announce(shownToken, kKey));
    // The flow has taken each list when the spy counts it.
    QTRY_COMPARE(listArrived.count(), 3);
    QCOMPARE(dialogs->count("ArchivesCompareDialog"), 1);
}

void TestPairingGate::phoneWithoutKeysIsNeverAccepted_data()
{
    QTest::addColumn<bool>("repairing");
    QTest::newRow("first pairing") << false;
    QTest::newRow("pairing again") << true;
}

void TestPairingGate::phoneWithoutKeysIsNeverAccepted()
{
    QFETCH(bool, repairing);
    if (repairing)
        openWindow();

    bool stayedOpen = false;
    dialogs->on("QRCodeDialog", [&](QDialog *dialog) {
        dialog->show();
        QSignalSpy listArrived(&program->server(), &ServerService::recievePhoneDataListFinish);
        if (!phone->announce(shownPairingToken(dialog), QString()))
            qWarning("the sync service refused the phone's list");
        listArrived.wait(5000);
        QTest::qWait(200);
        stayedOpen = listArrived.count() == 1 && dialog->isVisible();
        dialog->reject();
        return dialog->result();
    });
    if (repairing)
        clickSync();
    else
        startProgram();

    QTRY_COMPARE(dialogs->count("QRCodeDialog"), repairing ? 2 : 1);
    QVERIFY(stayedOpen);
    if (repairing)
        QVERIFY(window->isVisible());
    else
        QTRY_VERIFY(!window);
}

void TestPairingGate::repairingClosedRefillsWithoutRescan()
{
    createArchive(QStringLiteral("a.dat"), QStringLiteral("first"));
    openWindow();
    createArchive(QStringLiteral("b.dat"), QStringLiteral("added later"));
    program->syncRun().setSyncOperation(QStringLiteral("a.dat"), SyncOperation::PcToPhone);
    program->syncRun().setSyncing(true);
    QStringList reports;
    UserPrompt::setResponder([&reports](const UserPrompt::Request &request) {
        reports << request.title;
        return QString();
    });
    items(window)->append({ItemRecord(), nullptr});
    dialogs->on("QRCodeDialog", [&](QDialog *) {
        windowVisibleDuringPairing.append(window->isVisible());
        // Pairing again starts from empty lists and no pending work.
        const bool cleared =
            archiveList(window)->model()->rowCount() == 0 && items(window)->rowCount() == 0 &&
            program->syncRun().syncMap().isEmpty() && !program->syncRun().isSyncing();
        return int(cleared ? QDialog::Rejected : -1);
    });

    clickSync();

    QCOMPARE(dialogs->count("QRCodeDialog"), 2);
    // The run that pairing again ended is reported, as any run's end.
    QCOMPARE(reports, QStringList{QStringLiteral("同步")});
    QCOMPARE(windowVisibleDuringPairing, QList<bool>({false, true}));
    QVERIFY(window->isVisible());
    QCOMPARE(archiveRowNames(window), QStringList{QStringLiteral("first")});
    QCOMPARE(items(window)->rowCount(), 0);
    QCOMPARE(labelText(window, "statusLabel"), QStringLiteral("没有打开文件夹"));
    QCOMPARE(labelText(window, "countLabel"), QStringLiteral("共有文件夹1个"));
}

void TestPairingGate::repairingAcceptedScansAgain()
{
    createArchive(QStringLiteral("a.dat"), QStringLiteral("first"));
    openWindow();
    createArchive(QStringLiteral("b.dat"), QStringLiteral("added later"));

    clickSync();

    QCOMPARE(dialogs->count("QRCodeDialog"), 2);
    QCOMPARE(archiveRowNames(window), QStringList({"first", "added later"}));
}

// The lock cancels the comparison and lists the vault again at the unlock; the pairing that
// then ends lists it too: each archive is still shown once.
void TestPairingGate::lockDuringComparisonListsEachArchiveOnce()
{
    const QString passphrase = QStringLiteral("locked during comparison");
    createArchive(QStringLiteral("a.dat"), QStringLiteral("first"));
    createArchive(QStringLiteral("b.dat"), QStringLiteral("second"));
    QVERIFY(
        VaultRekey()
            .run(VaultRekey::KeyKind::SettingKey, kKey, VaultRekey::KeyKind::Passphrase, passphrase)
            .finished);
    dialogs->on("UnlockDialog", [passphrase](QDialog *dialog) {
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("edPassphrase")),
                         passphrase);
        DialogScript::pushButton(dialog, QStringLiteral("解锁"))->click();
        return dialog->result();
    });
    dialogs->on("ArchivesCompareDialog", [this](QDialog *dialog) {
        dialog->show();
        window->findChild<QAction *>(QStringLiteral("actionLock"))->trigger();
        return dialog->result();
    });
    pairWith(kKey);
    startProgram();
    QTRY_COMPARE_WITH_TIMEOUT(dialogs->count("ArchivesCompareDialog"), 1, 20000);

    QCOMPARE(dialogs->count("UnlockDialog"), 2);
    QTRY_COMPARE(archiveRowNames(window), QStringList({"first", "second"}));
    QCOMPARE(labelText(window, "countLabel"), QStringLiteral("共有文件夹2个"));
}

void TestPairingGate::closingDuringATransferStopsTheServer()
{
    createArchive(QStringLiteral("a.dat"), QStringLiteral("first"));
    openWindow();
    const QStringList vaultBefore = QDir(StorageFolders::vaultFolder()).entryList(QDir::Files);
    program->syncRun().setSyncOperation(QStringLiteral("upload.dat"), SyncOperation::PhoneToPc);
    program->syncRun().setSyncing(true);
    QSignalSpy progress(&program->server(), &ServerService::progressSync);
    const std::string name = phone->pollForUpload();
    QCOMPARE(name, std::string("upload.dat"));
    bool cut = false;
    std::thread upload([&] { cut = phone->uploadSlowlyUntilCut(name); });
    QVERIFY(progress.wait(5000));

    QElapsedTimer closing;
    closing.start();
    // As when the program runs: the window goes, the event loop ends, the program goes.
    window->close();
    QTRY_VERIFY_WITH_TIMEOUT(!window, 5000);
    program.reset();
    const qint64 closedAfter = closing.elapsed();
    upload.join();

    // The server gives a running call one second before it cuts it.
    QVERIFY2(closedAfter < 2500, qPrintable(QString::number(closedAfter)));
    QVERIFY(cut);
    QCOMPARE(QDir(StorageFolders::vaultFolder()).entryList(QDir::Files), vaultBefore);
    QTRY_VERIFY_WITH_TIMEOUT(syncPortFree(), 2000);
}

void TestPairingGate::syncServerThatCannotStartIsReported()
{
    QTcpServer otherProgram;
    QVERIFY(otherProgram.listen(QHostAddress::AnyIPv4, 10086));
    QList<UserPrompt::Request> prompts;
    UserPrompt::setResponder([&](const UserPrompt::Request &request) {
        prompts.append(request);
        return QString();
    });
    // The report may come before the pairing dialog opens or while it is open.
    dialogs->on("QRCodeDialog", [&](QDialog *dialog) {
        dialog->show();
        if (!QTest::qWaitFor([&] { return !prompts.isEmpty(); }, 10000))
            qWarning("no report while the pairing dialog was open");
        dialog->reject();
        return dialog->result();
    });

    startProgram();
    QTRY_COMPARE(dialogs->count("QRCodeDialog"), 1);

    QCOMPARE(prompts.size(), 1);
    QCOMPARE(prompts.first().kind, UserPrompt::Critical);
    QCOMPARE(prompts.first().title, QStringLiteral("手机端同步"));
    QVERIFY2(prompts.first().text.contains(QStringLiteral("10086")),
             qPrintable(prompts.first().text));
}

void TestPairingGate::endingTheProgramStopsTheSyncServer()
{
    dialogs->on("QRCodeDialog", [](QDialog *) { return int(QDialog::Rejected); });
    startProgram();
    QTcpSocket phoneSocket;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&phoneSocket] {
            phoneSocket.abort();
            phoneSocket.connectToHost(QHostAddress::LocalHost, 10086);
            return phoneSocket.waitForConnected(200);
        }(),
        10000);
    phoneSocket.abort();
    QVERIFY(!syncPortFree());

    program.reset();

    QTRY_VERIFY_WITH_TIMEOUT(syncPortFree(), 2000);
}

QTEST_MAIN(TestPairingGate)
#include "tst_pairinggate.moc"
