#ifndef REKEYPROGRESSDIALOG_H
#define REKEYPROGRESSDIALOG_H

#include "VaultRekey.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace Ui {
class RekeyProgressDialog;
}

// Runs the re-encryption of the vault on a thread of its own and shows how many archives
// (文件夹, as the window calls them) are done, so that the window stays responsive. The user cannot
// close it while the job runs; it closes itself when the job ends. The job (and what it holds)
// goes as soon as it has run, and what is to happen at once at its end does not wait for the
// dialog's loop to return, which a dialog run over it (the unlock dialog of a lock) holds up.
class RekeyProgressDialog : public QDialog
{
    Q_OBJECT
public:
    // The job: a VaultRekey run or resume, reporting through the progress function it is given.
    using Job = std::function<VaultRekey::Outcome(const VaultRekey::Progress &)>;
    // Called on the dialog's thread as soon as the job has ended; it may take what must not
    // wait out of the outcome.
    using Ending = std::function<void(VaultRekey::Outcome &)>;

    explicit RekeyProgressDialog(Job job, QWidget *parent = nullptr, Ending ending = Ending());
    // Waits for a job still running.
    ~RekeyProgressDialog() override;

    // Starts the job on its thread; at most once.
    void start();
    // Waits for the job to end and returns its outcome.
    VaultRekey::Outcome outcome() const;

    // Starts the job, shows the dialog through UserPrompt::exec until the job ends and returns
    // the job's outcome (less what ending took), whenever the dialog was closed.
    static VaultRekey::Outcome run(QWidget *parent, Job job, Ending ending = Ending());

public slots:
    // Refused while the job runs: Esc and the title bar's button end up here.
    void reject() override;

signals:
    // Emitted on the job's thread; received queued on the dialog's.
    void progressed(int done, int total);

private:
    void showProgress(int done, int total);
    void endJob();
    void jobEnded();

    Ui::RekeyProgressDialog *ui;
    Job m_job;
    Ending m_ending;
    std::unique_ptr<QThread> m_thread;
    // Written at the end of the job's thread, read after it ended. The lock lets the sanitizer
    // see that order too: QThread's own wait happens inside Qt, out of its sight.
    mutable std::mutex m_outcomeLock;
    VaultRekey::Outcome m_outcome;
    bool m_running = false;
};

#endif // REKEYPROGRESSDIALOG_H
