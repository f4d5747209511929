/*
 * Checks the dialog that compares phone and desktop archives and the sync run started from it. The
 * tests share catalogue(), phoneSession() and syncRun(), which init() resets, and the SyncRunWatch
 * in owner, which the dialog refers to. Most tests play the phone by calling the watch: they start
 * the run, settle its transfers and call phoneFinished(), after which the outcome arrives as a
 * prompt. The responder set in init() records and answers prompts, so no box blocks; one test
 * removes it to drive the real box. The last test takes the whole path over gRPC on loopback, with
 * a thread as the phone.
 */
#include "ArchiveCompareItem.h"
#include "ArchiveFormat.h"
#include "ArchivesCompareDialog.h"
#include "PhoneSession.h"
#include "ProgressDialog.h"
#include "ServerService.h"
#include "SyncReport.h"
#include "SyncRun.h"
#include "SyncRunWatch.h"
#include "SyncTestClient.h"
#include "SyncTestFixture.h"
#include "TimeText.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"
#include "VisibleBox.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <functional>
#include <grpcpp/grpcpp.h>
#include <thread>

using namespace SyncTestFixture;
using rootMessage::ArchivesData;
using rootMessage::CommandMessage;

namespace {
// Which side has the later time decides the direction of an archive found on both; equal times
// mean nothing to do.
const QDateTime older(QDate(2018, 1, 1), QTime(8, 0));
const QDateTime newer(QDate(2019, 1, 1), QTime(8, 0));
const QString completion =
    QStringLiteral("与手机端同步完成！\n如果需要刷新手机端，请在手机端重新打开保险箱。");

ArchiveRecordPtr archive(const QString &fileName, const QString &name, const QDateTime &time,
                         qint64 size = 2048)
{
    auto record = ArchiveRecordPtr::create();
    record->setFileName(fileName);
    record->setName(name);
    record->setLastTime(time);
    record->setSize(size);
    return record;
}

// One archive for each comparison result. File names sort as B, a, c, d, e (upper case first),
// which is not the order of the display names.
void fillCatalogue()
{
    // B.dat is only on the phone and a.dat only on the desktop; c.dat has equal times, d.dat is
    // newer on the phone and e.dat newer on the desktop. The sizes 2000 and 1536 are halved in
    // progressShown(), and size 0 covers a share that cannot be computed. The phone's records are
    // added out of order so that the sorting of the rows is really exercised.
    phoneSession().appendPhoneArchive(archive("e.dat", "手机E", older));
    phoneSession().appendPhoneArchive(archive("B.dat", "手机B", older, 2000));
    phoneSession().appendPhoneArchive(archive("c.dat", "手机C", older));
    phoneSession().appendPhoneArchive(archive("d.dat", "手机D", newer, 0));
    catalogue().appendPcArchive(archive("a.dat", "电脑A", older, 1536));
    catalogue().appendPcArchive(archive("c.dat", "电脑C", older));
    catalogue().appendPcArchive(archive("d.dat", "电脑D", older));
    catalogue().appendPcArchive(archive("e.dat", "电脑E", newer));
}

// Goes through the layout, not the child list, because the tests depend on the order on screen.
// Items without a widget, such as the spacer at the end, give a null cast and are skipped.
QList<ArchiveCompareItem *> rowsOf(const ArchivesCompareDialog &dialog)
{
    const auto *layout = dialog.findChild<QVBoxLayout *>(QStringLiteral("layMain"));
    QList<ArchiveCompareItem *> rows;
    for (int i = 0; i < layout->count(); ++i) {
        if (auto *row = qobject_cast<ArchiveCompareItem *>(layout->itemAt(i)->widget()))
            rows << row;
    }
    return rows;
}

// A row has a record on at least one side, and both sides carry the same file name, so either will
// do. Gives null when no row has that name.
ArchiveCompareItem *rowOf(const ArchivesCompareDialog &dialog, const QString &fileName)
{
    for (ArchiveCompareItem *row : rowsOf(dialog)) {
        const ArchiveRecordPtr record =
            row->phoneArchive() ? row->phoneArchive() : row->pcArchive();
        if (record->fileName() == fileName)
            return row;
    }
    return nullptr;
}

void clickStart(const ArchivesCompareDialog &dialog)
{
    // click() returns only after the dialog has asked its question and acted on the answer, so
    // prompts, queue and progress window can be checked straight afterwards.
    dialog.findChild<QToolButton *>(QStringLiteral("toolSyncStart"))->click();
}

QList<ProgressDialog *> progressWindows(const ArchivesCompareDialog &dialog)
{
    // Progress windows are children of the dialog. One that was closed but not yet deleted is
    // still found here, which is why some tests hold a QPointer as well.
    return dialog.findChildren<ProgressDialog *>();
}

QProgressBar *barOf(ProgressDialog *window)
{
    return window->findChild<QProgressBar *>(QStringLiteral("progressBar"));
}

QByteArray fileBytes(const QString &path)
{
    // An unreadable file gives the same empty result as an empty one, so callers have to check
    // that something came back.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestArchivesCompareDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void rowsForEachResult();
    void nothingToSync();
    void startQuestion_data();
    void startQuestion();
    void startQuestionClosesOnlyThroughItsButtons();
    void restartDuringRun();
    void progressShown();
    void finishedRun();
    void finishedWithoutRunOfItsOwn();
    void failedTransfersAreNamed_data();
    void failedTransfersAreNamed();
    void closingDuringRunKeepsRunning();
    void silentPhoneInterruptsTheRun();
    void wholeRunWithPhoneOnLoopback_data();
    void wholeRunWithPhoneOnLoopback();

private:
    void answerPrompts();
    void confirmStart(const ArchivesCompareDialog &dialog);

    void reportEnds(SyncRunWatch &runOwner);
    // Settles each transfer of fillCatalogue's run as done, but those failed and those missing.
    void settleTransfers(const QStringList &failed = {}, const QStringList &missing = {});

    // Held by pointer so that init() can build a new watch for each test and no run state is
    // carried over.
    std::unique_ptr<SyncRunWatch> owner;
    // Every prompt in the order asked; tests clear it after the start to see only what the end of
    // the run brings.
    QList<UserPrompt::Request> prompts;
    // The reply to a question: true answers yes, false leaves it unconfirmed.
    bool startAnswer = true;
    // Called while an information prompt counts as open, so a test can look at the windows at that
    // very moment.
    std::function<void()> onInformation;
};

void TestArchivesCompareDialog::init()
{
    resetSyncState();
    // Made after the reset, so that the watch begins with a sync run that holds nothing from the
    // test before.
    owner = std::make_unique<SyncRunWatch>(syncRun());
    catalogue().scanVault(); // the vault is empty: so is the desktop list
    prompts.clear();
    startAnswer = true;
    // finishedRun() leaves a function here that refers to its local variables; calling it in a
    // later test would reach variables that are gone.
    onInformation = nullptr;
    answerPrompts();
}

// The responder refers to this object and the driver is set by a single test; both are removed so
// that neither acts outside the test that needs it.
void TestArchivesCompareDialog::cleanup()
{
    owner.reset();
    UserPrompt::setResponder(nullptr);
    UserPrompt::setDialogDriver(nullptr);
}

void TestArchivesCompareDialog::answerPrompts()
{
    UserPrompt::setResponder([this](const UserPrompt::Request &request) {
        prompts << request;
        if (request.kind == UserPrompt::Information && onInformation)
            onInformation();
        // Only a question with startAnswer set gets a yes. All other prompts get an empty reply,
        // which for the start question means that nothing is started.
        return request.kind == UserPrompt::Question && startAnswer ? UserPrompt::yes : QString();
    });
}

// As the program does, whatever window is open.
void TestArchivesCompareDialog::reportEnds(SyncRunWatch &runOwner)
{
    // Call this once for each watch: a second connection would report each end twice. The report
    // has no parent window, so it works after the dialog has been deleted.
    connect(&runOwner, &SyncRunWatch::runReported, this,
            [](const QStringList &failed, bool phoneSilent) {
                SyncReport::show(nullptr, failed, phoneSilent);
            });
}

void TestArchivesCompareDialog::settleTransfers(const QStringList &failed,
                                                const QStringList &missing)
{
    // B.dat and d.dat travel from the phone, so they end as uploads, placed or failed. One named
    // in both lists counts as failed.
    for (const QString &upload : {QStringLiteral("B.dat"), QStringLiteral("d.dat")}) {
        if (failed.contains(upload))
            owner->uploadFailed(upload);
        else if (!missing.contains(upload))
            owner->archivePlaced(upload);
    }
    // The downloads look only at missing: naming one in failed has no effect here. c.dat does not
    // appear, since its equal times leave it out of the run.
    for (const QString &download : {QStringLiteral("a.dat"), QStringLiteral("e.dat")}) {
        if (!missing.contains(download))
            owner->archiveSent(download);
    }
}

void TestArchivesCompareDialog::confirmStart(const ArchivesCompareDialog &dialog)
{
    startAnswer = true;
    clickStart(dialog);
}

void TestArchivesCompareDialog::rowsForEachResult()
{
    fillCatalogue();
    // The rows are examined right after construction, so both lists have to be filled before the
    // dialog is created.
    ArchivesCompareDialog dialog(catalogue(), phoneSession(), *owner);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("手机端与电脑端比较"));
    QCOMPARE(dialog.minimumSize(), QSize(1000, 600));

    const struct
    {
        const char *fileName;
        bool onPhone;
        bool onPc;
        SyncOperation operation;
    } expected[] = {{"B.dat", true, false, SyncOperation::PhoneToPc},
                    {"a.dat", false, true, SyncOperation::PcToPhone},
                    {"c.dat", true, true, SyncOperation::None},
                    {"d.dat", true, true, SyncOperation::PhoneToPc},
                    {"e.dat", true, true, SyncOperation::PcToPhone}};
    const QList<ArchiveCompareItem *> rows = rowsOf(dialog);
    // QCOMPARE leaves the test on a mismatch, which keeps the loop below within the five expected
    // entries.
    QCOMPARE(rows.size(), 5);
    for (int i = 0; i < rows.size(); ++i) {
        const QString fileName = QLatin1String(expected[i].fileName);
        const int phoneIndex = phoneSession().indexOfArchive(fileName);
        const int pcIndex = catalogue().indexOfArchive(fileName);
        // The index is -1 on a side that lacks the archive. The condition has to come first, so
        // that at() is not evaluated with it.
        QCOMPARE(rows[i]->phoneArchive(), expected[i].onPhone
                                              ? phoneSession().phoneArchives().at(phoneIndex)
                                              : ArchiveRecordPtr());
        QCOMPARE(rows[i]->pcArchive(),
                 expected[i].onPc ? catalogue().pcArchives().at(pcIndex) : ArchiveRecordPtr());
        QCOMPARE(rows[i]->operation(), expected[i].operation);
    }
    const auto *layout = dialog.findChild<QVBoxLayout *>(QStringLiteral("layMain"));
    // The last item is a spacer, which takes up the spare height so that a few rows stay together
    // at the top.
    QVERIFY(layout->itemAt(layout->count() - 1)->spacerItem());
}

void TestArchivesCompareDialog::nothingToSync()
{
    fillCatalogue();
    // Leftovers of an earlier run: a start that finds nothing to do has to clear both the queue
    // and the syncing flag, not merely show its message.
    syncRun().setSyncOperation(QStringLiteral("old.dat"), SyncOperation::PcToPhone);
    syncRun().setSyncing(true);
    ArchivesCompareDialog dialog(catalogue(), phoneSession(), *owner);
    for (ArchiveCompareItem *row : rowsOf(dialog))
        row->setOperation(SyncOperation::None);

    clickStart(dialog);
    QCOMPARE(prompts.size(), 1);
    QCOMPARE(prompts[0].kind, UserPrompt::Information);
    QCOMPARE(prompts[0].title, QStringLiteral("同步提示"));
    QCOMPARE(prompts[0].text, QStringLiteral("没有文件夹需要同步更新！"));
    QVERIFY(syncRun().syncMap().isEmpty());
    QVERIFY(!syncRun().isSyncing());
    QVERIFY(progressWindows(dialog).isEmpty());
}

void TestArchivesCompareDialog::startQuestion_data()
{
    QTest::addColumn<bool>("start");
    QTest::newRow("开始同步") << true;
    QTest::newRow("取消") << false;
}

// Every direction is listed under the side it updates; "取消" queues and starts nothing.
void TestArchivesCompareDialog::startQuestion()
{
    QFETCH(bool, start);
    fillCatalogue();
    // Must be gone whatever the answer: a start queues just the five rows, and a refusal leaves
    // the queue empty.
    syncRun().setSyncOperation(QStringLiteral("old.dat"), SyncOperation::PcToPhone);
    ArchivesCompareDialog dialog(catalogue(), phoneSession(), *owner);
    // One click takes c.dat from None to PhoneToPc, so all five rows have a direction and the
    // question counts 5.
    QTest::mouseClick(rowOf(dialog, QStringLiteral("c.dat"))
                          ->findChild<QToolButton *>(QStringLiteral("toolOperation")),
                      Qt::LeftButton);

    startAnswer = start;
    clickStart(dialog);
    QCOMPARE(prompts.size(), 1);
    QCOMPARE(prompts[0].kind, UserPrompt::Question);
    QCOMPARE(prompts[0].title, QStringLiteral("同步提示"));
    // An archive that is replaced is listed by the name it has on the side being updated, so e.dat
    // is 手机E under the phone. A new one has no name there and shows that of its source, marked 新增.
    // Within each block the order is that of the rows.
    QCOMPARE(prompts[0].text, QStringLiteral("共有5个文件夹需要同步更新！列表如下：\n"
                                             "手机端将被更新：\n"
                                             "     新增：电脑A\n"
                                             "     手机E\n"
                                             "电脑端将被更新：\n"
                                             "     新增：手机B\n"
                                             "     电脑C\n"
                                             "     电脑D\n"
                                             "\n是否开始同步？"));
    const QMap<QString, SyncOperation> queued{{"B.dat", SyncOperation::PhoneToPc},
                                              {"a.dat", SyncOperation::PcToPhone},
                                              {"c.dat", SyncOperation::PhoneToPc},
                                              {"d.dat", SyncOperation::PhoneToPc},
                                              {"e.dat", SyncOperation::PcToPhone}};
    // decltype gives the empty map the same type as queued, which the conditional expression
    // needs.
    QCOMPARE(syncRun().syncMap(), start ? queued : decltype(queued)());
    QCOMPARE(syncRun().isSyncing(), start);
    const QList<ProgressDialog *> windows = progressWindows(dialog);
    QCOMPARE(windows.size(), start ? 1 : 0);
    if (start) {
        QVERIFY(windows[0]->isVisible());
        // Not modal, so the dialog can still be used or closed while the run goes on.
        QVERIFY(!windows[0]->isModal());
        // Each queued transfer has a share of 100 on the bar: five transfers make 500.
        QCOMPARE(windows[0]->getMax(), 500);
        QCOMPARE(barOf(windows[0])->value(), 0);
        QCOMPARE(windows[0]->findChild<QLabel *>(QStringLiteral("lbInfo"))->text(),
                 QStringLiteral("同步进度"));
    }
}

// The real box: "开始同步" first (left to right, as this platform lays the box out) and the
// default, and neither Escape nor closing the window answers it.
void TestArchivesCompareDialog::startQuestionClosesOnlyThroughItsButtons()
{
    UserPrompt::setResponder(nullptr);
    fillCatalogue();
    ArchivesCompareDialog dialog(catalogue(), phoneSession(), *owner);
    QStringList buttons;
    QString defaultButton;
    bool openAfterEscape = false;
    bool openAfterClose = false;
    bool driven = false;
    // Looks for the box every 10 ms, up to 500 times or about 5 seconds. It is a std::function so
    // that the lambda can refer to itself when it schedules the next attempt.
    std::function<void(int)> drive = [&](int attempt) {
        QMessageBox *box = VisibleBox::messageBox();
        if (!box) {
            if (attempt < 500)
                QTimer::singleShot(10, this, [&drive, attempt] { drive(attempt + 1); });
            return;
        }
        driven = true;
        QTest::keyClick(box, Qt::Key_Escape);
        // Noted before the next attempt to close, so that Escape and closing the window are judged
        // separately.
        openAfterEscape = box->isVisible();
        box->close();
        openAfterClose = box->isVisible();
        QList<QAbstractButton *> shown = box->buttons();
        // The box need not list its buttons in the order in which they are laid out, so they are
        // sorted by their position from left to right.
        std::sort(shown.begin(), shown.end(),
                  [](QAbstractButton *a, QAbstractButton *b) { return a->x() < b->x(); });
        for (QAbstractButton *button : shown)
            buttons << button->text();
        defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        // Only this click ends the box's own event loop and lets clickStart() return.
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == QStringLiteral("取消"))
                button->click();
        }
    };
    // Scheduled before the click because clickStart() blocks while the box is open; the timer then
    // fires inside the event loop of the box.
    QTimer::singleShot(0, this, [&drive] { drive(0); });
    clickStart(dialog);

    // Checked first: without it a box that never appeared would look like one that closed on
    // Escape.
    QVERIFY(driven);
    QCOMPARE(buttons, (QStringList{"开始同步", "取消"}));
    QCOMPARE(defaultButton, QStringLiteral("开始同步"));
    QVERIFY(openAfterEscape);
    QVERIFY(openAfterClose);
    QVERIFY(!syncRun().isSyncing());
    QVERIFY(progressWindows(dialog).isEmpty());
}

// Starting again empties the pending operations, queues the rows as they stand now and opens
// a new progress window in place of the old one.
void TestArchivesCompareDialog::restartDuringRun()
{
    fillCatalogue();
    ArchivesCompareDialog dialog(catalogue(), phoneSession(), *owner);
    confirmStart(dialog);
    // Becomes null when the window is deleted. No event loop runs before the check below, so the
    // old window has to be deleted outright during the second start, not later.
    QPointer<ProgressDialog> first = progressWindows(dialog).value(0);
    QVERIFY(first);
    QString handedOut;
    SyncOperation operation = SyncOperation::None;
    // Takes B.dat off the queue as a polling phone would. The keys compared at the end show that
    // the second start queues it again.
    QVERIFY(syncRun().takeNextSyncOperation(handedOut, operation));
    QCOMPARE(handedOut, QStringLiteral("B.dat"));
    rowOf(dialog, QStringLiteral("e.dat"))->setOperation(SyncOperation::None);

    confirmStart(dialog);
    QVERIFY(!first);
    const QList<ProgressDialog *> windows = progressWindows(dialog);
    QCOMPARE(windows.size(), 1);
    // c.dat had no direction from the beginning and e.dat has just lost its own, which leaves
    // B.dat, a.dat and d.dat: 3 * 100 = 300.
    QCOMPARE(windows[0]->getMax(), 300);
    QVERIFY(windows[0]->isVisible());
    QCOMPARE(syncRun().syncMap().keys(), (QStringList{"B.dat", "a.dat", "d.dat"}));
    QVERIFY(syncRun().isSyncing());
}

void TestArchivesCompareDialog::progressShown()
{
    fillCatalogue();
    ArchivesCompareDialog dialog(catalogue(), phoneSession(), *owner);
    // Before a run there is no progress window to move.
    dialog.progressSync(1000, QStringLiteral("B.dat"), kindNumber(SyncOperation::PhoneToPc));
    for (const char *unchanged : {"c.dat", "e.dat"})
        rowOf(dialog, QLatin1String(unchanged))->setOperation(SyncOperation::None);
    confirmStart(dialog);
    ProgressDialog *window = progressWindows(dialog).value(0);
    QVERIFY(window);
    QCOMPARE(window->getMax(), 300);

    // The steps work on one window, and each bar value builds on those before it. Finished
    // transfers count 100 each and the current one adds its share: after B.dat, 768 of 1536 bytes
    // of a.dat give 100 + 50 = 150. Reports that fit no archive on the source side leave the bar
    // where it was.
    const struct
    {
        qlonglong progress;
        const char *fileName;
        SyncOperation operation;
        int bar;
        const char *what;
    } steps[] = {
        {1000, "B.dat", SyncOperation::PhoneToPc, 50, "half of the phone's 2000 bytes"},
        {2000, "B.dat", SyncOperation::PhoneToPc, 100, "first transfer complete"},
        {1000, "B.dat", SyncOperation::PcToPhone, 100, "not a desktop archive"},
        {100, "x.dat", SyncOperation::PcToPhone, 100, "unknown archive"},
        {768, "a.dat", SyncOperation::PcToPhone, 150, "half of the desktop's 1536 bytes"},
        {1536, "a.dat", SyncOperation::None, 150, "no direction"},
        {9999, "a.dat", SyncOperation::PcToPhone, 200, "more than the size fills one hundred only"},
        {10, "d.dat", SyncOperation::PhoneToPc, 200, "size 0"},
    };
    for (const auto &step : steps) {
        dialog.progressSync(step.progress, QLatin1String(step.fileName),
                            kindNumber(step.operation));
        // The description is printed on failure, since the line number alone would not tell which
        // step went wrong.
        QVERIFY2(barOf(window)->value() == step.bar, step.what);
    }
}

void TestArchivesCompareDialog::finishedRun()
{
    reportEnds(*owner);
    fillCatalogue();
    ArchivesCompareDialog dialog(catalogue(), phoneSession(), *owner);
    dialog.show();
    confirmStart(dialog);
    QPointer<ProgressDialog> window = progressWindows(dialog).value(0);
    QVERIFY(window);
    // Sent through the watch and not to the dialog itself, which shows that the dialog listens to
    // it: 1000 of 2000 bytes give 50.
    owner->transferProgressed(1000, QStringLiteral("B.dat"), kindNumber(SyncOperation::PhoneToPc));
    QCOMPARE(barOf(window)->value(), 50);
    settleTransfers();
    bool windowClosed = false;
    // -1 stands for a window that no longer exists, a value the bar cannot have by itself here.
    int barAtMessage = -1;
    // Runs while the completion message counts as open. By then the window must be hidden but not
    // yet deleted, and its bar full.
    onInformation = [&] {
        windowClosed = window && !window->isVisible();
        barAtMessage = window ? barOf(window)->value() : -1;
    };
    prompts.clear();

    owner->phoneFinished();
    QCOMPARE(prompts.size(), 1);
    QCOMPARE(prompts[0].kind, UserPrompt::Information);
    QCOMPARE(prompts[0].title, QStringLiteral("同步"));
    QCOMPARE(prompts[0].text, completion);
    QVERIFY(windowClosed);
    // Four transfers make 400, although the only progress reported was half of B.dat; the end of
    // the run has to fill the rest.
    QCOMPARE(barAtMessage, 400);
    QVERIFY(!syncRun().isSyncing());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());

    // The service reports the end on every poll until it sees syncing cleared.
    owner->phoneFinished();
    QCOMPARE(prompts.size(), 1);
    // The window is deleted later, from the event loop, so the check has to let events run.
    QTRY_VERIFY(!window);
}

// An end reported with no run going is no end of a run.
void TestArchivesCompareDialog::finishedWithoutRunOfItsOwn()
{
    reportEnds(*owner);
    fillCatalogue();
    ArchivesCompareDialog dialog(catalogue(), phoneSession(), *owner);
    dialog.show();
    owner->phoneFinished();
    QVERIFY(prompts.isEmpty());
    QVERIFY(dialog.isVisible());
    // Rejected is also the result of a dialog that has not finished; together with the dialog
    // still being visible it means that nothing was ended.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestArchivesCompareDialog::failedTransfersAreNamed_data()
{
    QTest::addColumn<QStringList>("failed");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QString>("text");
    QTest::newRow("every transfer done") << QStringList() << QStringList() << completion;
    QTest::newRow("an upload refused")
        << QStringList{"B.dat"} << QStringList() << "同步失败：手机B";
    // d.dat was refused and a.dat never happened: the refused transfer is named first, although
    // a.dat comes earlier among the rows. Each is named as on its source side, the phone for d.dat
    // and the desktop for a.dat.
    QTest::newRow("an upload refused, a download never done")
        << QStringList{"d.dat"} << QStringList{"a.dat"} << "同步失败：手机D、电脑A";
    QTest::newRow("an upload never done")
        << QStringList() << QStringList{"B.dat"} << "同步失败：手机B";
    QTest::newRow("a report of no planned transfer")
        << QStringList{"x.dat"} << QStringList() << completion;
}

// A run ends with the names of the transfers that were refused, cut off or never happened;
// "与手机端同步完成！" only when every planned one succeeded.
void TestArchivesCompareDialog::failedTransfersAreNamed()
{
    QFETCH(QStringList, failed);
    QFETCH(QStringList, missing);
    QFETCH(QString, text);
    reportEnds(*owner);
    fillCatalogue();
    ArchivesCompareDialog dialog(catalogue(), phoneSession(), *owner);
    dialog.show();
    // Reported before the run started: not of this run.
    owner->uploadFailed(QStringLiteral("B.dat"));
    confirmStart(dialog);
    // settleTransfers() reports only the planned files, so a name foreign to the run has to be
    // reported here.
    if (failed.contains(QStringLiteral("x.dat")))
        owner->uploadFailed(QStringLiteral("x.dat"));
    settleTransfers(failed, missing);
    // Reported twice: counted once.
    owner->archiveSent(QStringLiteral("e.dat"));
    prompts.clear();

    owner->phoneFinished();
    QCOMPARE(prompts.size(), 1);
    // A single named transfer turns the closing message from information into an error.
    QCOMPARE(prompts[0].kind, text == completion ? UserPrompt::Information : UserPrompt::Critical);
    QCOMPARE(prompts[0].title, QStringLiteral("同步"));
    QCOMPARE(prompts[0].text, text);
    // The dialog is accepted after failures too; the result says that the run ended, not that it
    // succeeded.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// Closed during the run, the dialog leaves it going; its end is reported all the same.
void TestArchivesCompareDialog::closingDuringRunKeepsRunning()
{
    reportEnds(*owner);
    fillCatalogue();
    // Set up before the start so that signals sent while the run begins are counted as well.
    QSignalSpy progressed(owner.get(), &SyncRunWatch::transfersDone);
    auto *dialog = new ArchivesCompareDialog(catalogue(), phoneSession(), *owner);
    dialog->show();
    confirmStart(*dialog);
    const QMap<QString, SyncOperation> queued = syncRun().syncMap();
    // Deleted as well as rejected: from here on the watch has to work without a dialog to tell,
    // and the queue must be just as it was.
    dialog->reject();
    delete dialog;
    QVERIFY(syncRun().isSyncing());
    QCOMPARE(syncRun().syncMap(), queued);
    settleTransfers({QStringLiteral("d.dat")});
    prompts.clear();

    owner->phoneFinished();
    // Five signals for four transfers, the last one saying 4 of 4: a failed upload counts as
    // settled, otherwise the count would stop at 3.
    QCOMPARE(progressed.count(), 5);
    QCOMPARE(progressed.last(), (QList<QVariant>{4, 4}));
    QCOMPARE(prompts.size(), 1);
    QCOMPARE(prompts[0].kind, UserPrompt::Critical);
    QCOMPARE(prompts[0].text, QStringLiteral("同步失败：手机D"));
    QVERIFY(!syncRun().isSyncing());
}

// The phone went silent after the start: the run ends, the progress window goes and what never
// happened is named.
void TestArchivesCompareDialog::silentPhoneInterruptsTheRun()
{
    fillCatalogue();
    // Uses its own watch with a limit of 200 ms, since the one from init() has the default limit.
    // It is declared before the dialog, which refers to it and so has to be destroyed first.
    SyncRunWatch watch(syncRun(), std::chrono::milliseconds(200));
    reportEnds(watch);
    ArchivesCompareDialog dialog(catalogue(), phoneSession(), watch);
    dialog.show();
    confirmStart(dialog);
    // One transfer succeeds and then nothing more reaches the watch, so the silence is counted
    // during a run that is already under way.
    watch.archivePlaced(QStringLiteral("B.dat"));
    const QPointer<ProgressDialog> window = progressWindows(dialog).value(0);
    QVERIFY(window);
    prompts.clear();

    // Runs the event loop while waiting, which lets the watch notice the silence; 5 seconds is
    // only the upper limit.
    QTRY_COMPARE_WITH_TIMEOUT(prompts.size(), 1, 5000);
    QCOMPARE(prompts[0].kind, UserPrompt::Critical);
    QCOMPARE(prompts[0].title, QStringLiteral("同步"));
    // B.dat is left out because it was placed. The others follow in row order, each by the name of
    // its source side, and a second line gives the reason for the interruption.
    QCOMPARE(prompts[0].text,
             QStringLiteral("同步失败：电脑A、手机D、电脑E\n同步中断：手机端没有响应"));
    QVERIFY(!syncRun().isSyncing());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QTRY_VERIFY(!window);
}

void TestArchivesCompareDialog::wholeRunWithPhoneOnLoopback_data()
{
    QTest::addColumn<bool>("cutOff");
    QTest::newRow("whole archives") << false;
    QTest::newRow("phone's upload cut off") << true;
}

// The main window's way: real archives in the vault, a phone on loopback that announces its
// list, polls and carries out every instruction, and the dialog run through UserPrompt::exec
// until the service reports the end. An upload that arrives cut off is named at the end; one
// that arrives whole is in the catalogue as it is placed.
void TestArchivesCompareDialog::wholeRunWithPhoneOnLoopback()
{
    QFETCH(bool, cutOff);
    QVERIFY(ArchiveFormat::create(vaultPath("a.dat"), archiveKey(), "电脑文件夹", "password"));
    // c.dat is on both sides. It is created now, while the phone will announce it with a time in
    // 2018, so the desktop copy is newer and goes to the phone.
    QVERIFY(ArchiveFormat::create(vaultPath("c.dat"), archiveKey(), "共同", "document"));
    const QString phoneFolder = QDir::currentPath() + QStringLiteral("/phone");
    // Emptied first, so that files from an earlier execution cannot be taken for the phone's
    // archive.
    QVERIFY(QDir(phoneFolder).removeRecursively() && QDir().mkpath(phoneFolder));
    QVERIFY(ArchiveFormat::create(phoneFolder + "/b.dat", archiveKey(), "手机文件夹", "photo"));
    const QByteArray phoneArchive = fileBytes(phoneFolder + "/b.dat");
    QVERIFY(!phoneArchive.isEmpty());
    // Without its last 100 bytes the upload is shorter than the size announced in the list below,
    // which always gives the full length.
    const QByteArray sent = cutOff ? phoneArchive.left(phoneArchive.size() - 100) : phoneArchive;

    ServerService host(catalogue(), phoneSession(), syncRun());
    // Has to exist before the list is sent, or the signal could be missed.
    QSignalSpy listed(&host, &ServerService::recievePhoneDataListFinish);
    const std::string address = startHost(host);
    QVERIFY(!address.empty());
    SyncTestClient announcer(address);
    QVERIFY(announcer.waitUntilServing(token));
    CommandMessage list;
    list.set_command(CommandMessage::CMD_DataList);
    list.set_token(token);
    list.set_keys(archiveKey().toStdString());
    CommandMessage::ArchiveInfo *onlyOnPhone = list.add_archiveslist();
    onlyOnPhone->set_archivefilename("b.dat");
    onlyOnPhone->set_archivename("手机文件夹");
    onlyOnPhone->set_archivelasttime(TimeText::now().toStdString());
    onlyOnPhone->set_archivesize(phoneArchive.size());
    onlyOnPhone->set_archivetype(CommandMessage::photo);
    CommandMessage::ArchiveInfo *olderOnPhone = list.add_archiveslist();
    olderOnPhone->set_archivefilename("c.dat");
    olderOnPhone->set_archivename("手机共同");
    olderOnPhone->set_archivelasttime("2018-01-01 08:00:00");
    olderOnPhone->set_archivesize(100);
    CommandMessage listReply;
    QVERIFY(announcer.send(list, &listReply).ok());
    // wait() waits for a further signal, so one that has already arrived must be checked for
    // first.
    QVERIFY(listed.count() == 1 || listed.wait(5000));

    // init() scanned an empty vault; a.dat and c.dat were created after that and are found only by
    // this scan.
    catalogue().scanVault();
    // As the program connects them.
    owner->follow(host);
    reportEnds(*owner);
    // This connection brings b.dat into the catalogue when it is placed; no scan follows the run.
    connect(&host, &ServerService::archivePlaced, &catalogue(), &VaultCatalogue::adoptArchive);
    ArchivesCompareDialog dialog(catalogue(), phoneSession(), *owner);
    // Connected after the dialog: sees the bar as the dialog has just set it.
    QMap<QString, int> barAfter;
    // Later reports for the same file overwrite earlier ones, so what remains is the bar after the
    // last report of each transfer.
    connect(owner.get(), &SyncRunWatch::progressed, this, [&](qlonglong, const QString &fileName) {
        const QList<ProgressDialog *> windows = progressWindows(dialog);
        if (!windows.isEmpty())
            barAfter[fileName] = barOf(windows.last())->value();
    });

    // Atomic because the test sets it while the phone thread reads it. phoneFaults and received
    // are plain: only the phone thread writes them, and they are read after join().
    std::atomic<bool> stop{false};
    QStringList phoneFaults;
    QMap<QString, QByteArray> received;
    // The thread works on local variables by reference, so it has to be joined before the test
    // returns. Keep QVERIFY and QCOMPARE out of the part up to join(): they return on failure, and
    // destroying a running std::thread ends the whole program.
    std::thread phone([&] {
        SyncTestClient client(address);
        while (!stop) {
            CommandMessage reply;
            if (!client.check(token, &reply).ok()) {
                phoneFaults << QStringLiteral("poll refused");
                return;
            }
            // This reply carries no instruction. The pause keeps the phone from polling without a
            // break.
            if (reply.command() == CommandMessage::CMD_Check) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            const std::string name = reply.archiveslist(0).archivefilename();
            QList<ArchivesData> chunks;
            // The instruction is seen from the phone: CMD_PhoneToPC means that it has to upload;
            // any other instruction here is treated as a download.
            const bool done = reply.command() == CommandMessage::CMD_PhoneToPC
                                  ? client.upload(name, sent).ok()
                                  : client.download(name, &chunks).ok();
            // With the upload cut off, a refusal of b.dat is expected and is no fault of the
            // phone; a failure of another file still is.
            if (!done && !(cutOff && name == "b.dat"))
                phoneFaults << QString::fromStdString(name);
            // An upload leaves chunks empty, so only downloads are stored.
            if (!chunks.isEmpty())
                received[QString::fromStdString(name)] = SyncTestClient::decoded(chunks);
        }
    });

    // Runs in place of the usual way of showing the dialog. The click is scheduled with 0 ms
    // because exec() blocks; it happens once the dialog's event loop is running.
    UserPrompt::setDialogDriver([](QDialog *running) {
        QTimer::singleShot(0, running, [running] {
            running->findChild<QToolButton *>(QStringLiteral("toolSyncStart"))->click();
        });
        // Never waits for ever: a run that does not end rejects the dialog.
        QTimer::singleShot(30000, running, &QDialog::reject);
        return running->exec();
    });
    const int result = UserPrompt::exec(&dialog);
    // The phone goes on polling after the run has ended, so it has to be told to stop before
    // join(), which would otherwise not return.
    stop = true;
    phone.join();

    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY2(phoneFaults.isEmpty(), qPrintable(phoneFaults.join(' ')));
    // One prompt is the question at the start, the other the report at the end.
    QCOMPARE(prompts.size(), 2);
    QCOMPARE(prompts[0].text, QStringLiteral("共有3个文件夹需要同步更新！列表如下：\n"
                                             "手机端将被更新：\n"
                                             "     新增：电脑文件夹\n"
                                             "     手机共同\n"
                                             "电脑端将被更新：\n"
                                             "     新增：手机文件夹\n"
                                             "\n是否开始同步？"));
    if (cutOff) {
        QCOMPARE(prompts[1].kind, UserPrompt::Critical);
        QCOMPARE(prompts[1].text, QStringLiteral("同步失败：手机文件夹"));
        // A cut-off upload must leave nothing behind: no file under its name, no other entry in
        // the vault and no record in the catalogue.
        QVERIFY(!QFileInfo::exists(vaultPath("b.dat")));
        QCOMPARE(vaultEntries(), (QStringList{"a.dat", "c.dat"}));
        QCOMPARE(catalogue().indexOfArchive(QStringLiteral("b.dat")), -1);
        return;
    }
    QCOMPARE(prompts[1].text, completion);
    // Each completed transfer fills its hundred, in the order the phone fetched them.
    const QMap<QString, int> bars{{"a.dat", 100}, {"b.dat", 200}, {"c.dat", 300}};
    // The bar stands at 100 after a.dat, 200 after b.dat and 300 after c.dat, so the transfers
    // were handed out in the order of their file names.
    QCOMPARE(barAfter, bars);
    // Only the two downloads reached the phone; b.dat went the other way and is compared with the
    // vault below.
    QCOMPARE(received.keys(), (QStringList{"a.dat", "c.dat"}));
    QCOMPARE(received["a.dat"], readVaultFile("a.dat"));
    QCOMPARE(received["c.dat"], readVaultFile("c.dat"));
    QCOMPARE(readVaultFile("b.dat"), phoneArchive);
    QVERIFY(!syncRun().isSyncing());
    QVERIFY(syncRun().syncMap().isEmpty());

    // Adopted as it was placed, with no scan.
    QCOMPARE(catalogue().pcArchives().size(), 3);
    const int uploaded = catalogue().indexOfArchive(QStringLiteral("b.dat"));
    // Guards the at() calls that follow, since an unknown archive has index -1.
    QVERIFY(uploaded >= 0);
    QCOMPARE(catalogue().pcArchives().at(uploaded)->name(), QStringLiteral("手机文件夹"));
    QCOMPARE(catalogue().pcArchives().at(uploaded)->size(), phoneArchive.size());
}

QTEST_MAIN(TestArchivesCompareDialog)
#include "tst_archivescomparedialog.moc"
