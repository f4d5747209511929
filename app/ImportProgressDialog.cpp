/*
 * Runs a job on a worker thread under a dialog and tells how it ended. Showing the dialog starts
 * the thread; the job's reports land in atomics, which a timer copies to the bar. The thread's end
 * arrives as a call to jobEnded(), which closes the dialog, and finish() then reads the result.
 */
#include "ImportProgressDialog.h"
#include "ui_ImportProgressDialog.h"

#include "UserPrompt.h"

#include <QThread>
#include <QTimer>
#include <utility>

namespace {
const int refreshMs = 100;
} // namespace

ImportProgressDialog::ImportProgressDialog(const QString &task, Job job, QWidget *parent)
    : QDialog(parent), ui(new Ui::ImportProgressDialog), m_job(std::move(job)),
      m_timer(new QTimer(this))
{
    ui->setupUi(this);
    ui->lbTask->setText(task);
    setWindowModality(Qt::WindowModal);
    connect(ui->pbCancel, &QPushButton::clicked, this, &ImportProgressDialog::reject);
    connect(m_timer, &QTimer::timeout, this, &ImportProgressDialog::showProgress);
}

ImportProgressDialog::~ImportProgressDialog()
{
    // The job uses this object's members, and a QThread must not be destroyed while it runs.
    if (m_thread)
        m_thread->wait();
    delete ui;
}

ImportProgressDialog::Outcome ImportProgressDialog::run(QWidget *parent, const QString &task,
                                                        Job job)
{
    ImportProgressDialog dialog(task, std::move(job), parent);
    UserPrompt::exec(&dialog);
    return dialog.finish();
}

void ImportProgressDialog::reject()
{
    m_cancelRequested = true;
    ui->pbCancel->setEnabled(false);
    if (!m_running)
        QDialog::reject();
}

void ImportProgressDialog::done(int result)
{
    if (m_running)
        m_cancelRequested = true;
    QDialog::done(result);
}

void ImportProgressDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    start();
}

void ImportProgressDialog::start()
{
    // A second show, or finish() after a show, must not run the job again.
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] {
        const std::lock_guard<std::mutex> lock(m_resultLock);
        m_result = m_job([this](qint64 done, qint64 total) {
            m_done = done;
            m_total = total;
            return !m_cancelRequested;
        });
        // What the step holds (a key) goes with it, before the dialog's loop returns.
        m_job = Job();
    }));
    // The worker thread emits finished; queued, jobEnded() runs on the dialog's thread, where
    // widgets may be touched.
    connect(m_thread.get(), &QThread::finished, this, &ImportProgressDialog::jobEnded,
            Qt::QueuedConnection);
    m_running = true;
    m_thread->start();
    m_timer->start(refreshMs);
}

ImportProgressDialog::Outcome ImportProgressDialog::finish()
{
    start();
    m_thread->wait();
    const std::lock_guard<std::mutex> lock(m_resultLock);
    // A job that completed despite a late cancel counts as Done.
    if (m_result)
        return Done;
    return m_cancelRequested ? Canceled : Failed;
}

void ImportProgressDialog::showProgress()
{
    // Read once, as the worker may change it between the test and the division. With a maximum of
    // 100, 50 of 200 gives 25.
    const qint64 total = m_total;
    ui->progressBar->setValue(total > 0 ? int(m_done * ui->progressBar->maximum() / total) : 0);
}

void ImportProgressDialog::jobEnded()
{
    // Cleared first, or done(), which accept() calls, would take this end for a cancellation.
    m_running = false;
    m_timer->stop();
    accept();
}
