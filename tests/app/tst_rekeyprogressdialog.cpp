// The dialog that runs the vault's re-encryption: the job runs on a thread of its own while
// the dialog shows its progress, the user cannot close it meanwhile, and its outcome comes back
// however the dialog was run.

#include "DialogScript.h"
#include "RekeyProgressDialog.h"

#include <QAtomicInt>
#include <QLabel>
#include <QProgressBar>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QtTest>

namespace {
// Long enough for any machine, short enough that a job stuck because nobody on the GUI thread
// answers fails the test instead of hanging it.
constexpr int answerTimeoutMs = 20000;

VaultRekey::Outcome sampleOutcome()
{
    VaultRekey::Outcome outcome;
    outcome.unopened = QStringList{QStringLiteral("a1.dat")};
    outcome.failed = QStringList{QStringLiteral("b2.dat"), QStringLiteral("c3.dat")};
    outcome.finished = true;
    return outcome;
}

void compareOutcomes(const VaultRekey::Outcome &actual, const VaultRekey::Outcome &expected)
{
    QCOMPARE(actual.unopened, expected.unopened);
    QCOMPARE(actual.failed, expected.failed);
    QCOMPARE(actual.finished, expected.finished);
}

QString progressText(QWidget *dialog)
{
    const auto *bar = dialog->findChild<QProgressBar *>(QStringLiteral("progressBar"));
    return dialog->findChild<QLabel *>(QStringLiteral("lbDone"))->text() +
           QStringLiteral(" [%1/%2]").arg(bar->value()).arg(bar->maximum());
}
} // namespace

class TestRekeyProgressDialog : public QObject
{
    Q_OBJECT
private slots:
    void runsJobOffTheGuiThread();
    void cannotBeClosedWhileRunning_data();
    void cannotBeClosedWhileRunning();
    void outcomeWhenDriverReturnsAtOnce();
};

// The job waits for the GUI thread to show its first progress before it goes on: that only
// happens when the job runs elsewhere and the GUI thread keeps handling events meanwhile.
void TestRekeyProgressDialog::runsJobOffTheGuiThread()
{
    QThread *jobThread = nullptr;
    QSemaphore progressSeen;
    bool seenInTime = false;
    const auto job = [&](const VaultRekey::Progress &progress) {
        jobThread = QThread::currentThread();
        progress(1, 3);
        seenInTime = progressSeen.tryAcquire(1, answerTimeoutMs);
        progress(3, 3);
        return sampleOutcome();
    };
    QString title;
    QStringList shown;
    int result = 0;
    DialogScript script;
    script.on("RekeyProgressDialog", [&](QDialog *dialog) {
        title = dialog->windowTitle();
        auto *poll = new QTimer(dialog);
        connect(poll, &QTimer::timeout, dialog, [&, dialog] {
            const QString now = progressText(dialog);
            if (shown.isEmpty() || shown.constLast() != now)
                shown << now;
            if (now.contains(QLatin1String("1 / 3")) && progressSeen.available() == 0)
                progressSeen.release();
        });
        poll->start(5);
        result = DialogScript::execWithTimeout(dialog, 2 * answerTimeoutMs);
        shown << progressText(dialog);
        return result;
    });

    compareOutcomes(RekeyProgressDialog::run(nullptr, job), sampleOutcome());
    QVERIFY(jobThread);
    QVERIFY(jobThread != QThread::currentThread());
    QVERIFY(seenInTime);
    QCOMPARE(title, QStringLiteral("重新加密保险箱"));
    QCOMPARE(result, int(QDialog::Accepted)); // closed by itself as the job ended
    QVERIFY2(shown.contains(QStringLiteral("已完成 1 / 3 个文件夹 [1/3]")),
             qPrintable(shown.join('|')));
    QCOMPARE(shown.constLast(), QStringLiteral("已完成 3 / 3 个文件夹 [3/3]"));
}

void TestRekeyProgressDialog::cannotBeClosedWhileRunning_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Esc") << true;
    QTest::newRow("title bar") << false;
}

void TestRekeyProgressDialog::cannotBeClosedWhileRunning()
{
    QFETCH(bool, escape);
    QSemaphore mayEnd;
    const auto job = [&](const VaultRekey::Progress &) {
        mayEnd.tryAcquire(1, answerTimeoutMs);
        return sampleOutcome();
    };
    bool openAfterClosing = false;
    int result = 0;
    DialogScript script;
    script.on("RekeyProgressDialog", [&](QDialog *dialog) {
        QTimer::singleShot(0, dialog, [&, dialog] {
            if (escape)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                dialog->close();
            openAfterClosing = dialog->isVisible();
            mayEnd.release();
        });
        result = DialogScript::execWithTimeout(dialog, 2 * answerTimeoutMs);
        return result;
    });
    compareOutcomes(RekeyProgressDialog::run(nullptr, job), sampleOutcome());
    QVERIFY(openAfterClosing);
    QCOMPARE(result, int(QDialog::Accepted));
}

// A driver that answers without running the dialog still gets the job's own outcome, once the
// job has ended.
void TestRekeyProgressDialog::outcomeWhenDriverReturnsAtOnce()
{
    QAtomicInt ended;
    const auto job = [&](const VaultRekey::Progress &progress) {
        QThread::msleep(50);
        progress(1, 1);
        ended.storeRelease(1);
        return sampleOutcome();
    };
    DialogScript script; // no handler: the dialog is rejected at once
    compareOutcomes(RekeyProgressDialog::run(nullptr, job), sampleOutcome());
    QCOMPARE(ended.loadAcquire(), 1);
    QCOMPARE(script.seen(), QStringList{QStringLiteral("RekeyProgressDialog")});
}

QTEST_MAIN(TestRekeyProgressDialog)
#include "tst_rekeyprogressdialog.moc"
