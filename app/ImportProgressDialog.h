#ifndef IMPORTPROGRESSDIALOG_H
#define IMPORTPROGRESSDIALOG_H

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThread;
class QTimer;

namespace Ui {
class ImportProgressDialog;
}

// Runs one step of an import (reading the file, storing the entries) on a thread of its own
// while the window stays responsive, and shows how far it is. "取消" (or Esc) asks the step to
// stop at its next report of progress, which comes at least every 64 KiB read or every entry
// stored; the dialog closes itself when the step ends. The step, with what it holds, goes as
// soon as it has run.
class ImportProgressDialog : public QDialog
{
    Q_OBJECT
public:
    // The step: reports its progress through the function it is given, and stops when that
    // returns false; true when it did its work.
    using Progress = std::function<bool(qint64 done, qint64 total)>;
    using Job = std::function<bool(const Progress &)>;
    enum Outcome
    {
        Done,
        Failed,
        Canceled
    };

    ImportProgressDialog(const QString &task, Job job, QWidget *parent = nullptr);
    // Waits for a step still running.
    ~ImportProgressDialog() override;

    // Shows the dialog through UserPrompt::exec while the step runs, and returns once the step
    // has ended, however the dialog was closed. The step starts as the dialog shows, or after
    // it when it is not shown.
    static Outcome run(QWidget *parent, const QString &task, Job job);

public slots:
    // Asks the step to stop: "取消", Esc and the title bar's button end up here.
    void reject() override;
    // Closed otherwise than by the step's end (the lock), the step is asked to stop too.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void start();
    Outcome finish();
    void showProgress();
    void jobEnded();

    Ui::ImportProgressDialog *ui;
    Job m_job;
    QTimer *m_timer;
    std::unique_ptr<QThread> m_thread;
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{0};
    std::atomic<bool> m_cancelRequested{false};
    // Held by the step's thread while it runs, so that what the step wrote is seen after it;
    // QThread's own wait is out of the sanitizer's sight.
    std::mutex m_resultLock;
    bool m_result = false;
    bool m_running = false;
};

#endif // IMPORTPROGRESSDIALOG_H
