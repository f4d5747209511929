#include "RekeyProgressDialog.h"

#include "UserPrompt.h"
#include "ui_RekeyProgressDialog.h"

#include <QThread>
#include <utility>

RekeyProgressDialog::RekeyProgressDialog(Job job, QWidget *parent, Ending ending)
    : QDialog(parent), ui(new Ui::RekeyProgressDialog), m_job(std::move(job)),
      m_ending(std::move(ending))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    connect(this, &RekeyProgressDialog::progressed, this, &RekeyProgressDialog::showProgress,
            Qt::QueuedConnection);
}

RekeyProgressDialog::~RekeyProgressDialog()
{
    if (m_thread)
        m_thread->wait();
    delete ui;
}

void RekeyProgressDialog::start()
{
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] {
        VaultRekey::Outcome outcome =
            m_job([this](int done, int total) { emit progressed(done, total); });
        // The keys it was given go with it.
        m_job = Job();
        const std::lock_guard<std::mutex> lock(m_outcomeLock);
        m_outcome = std::move(outcome);
    }));
    connect(m_thread.get(), &QThread::finished, this, &RekeyProgressDialog::jobEnded,
            Qt::QueuedConnection);
    m_running = true;
    m_thread->start();
}

VaultRekey::Outcome RekeyProgressDialog::outcome() const
{
    if (m_thread)
        m_thread->wait();
    const std::lock_guard<std::mutex> lock(m_outcomeLock);
    return m_outcome;
}

VaultRekey::Outcome RekeyProgressDialog::run(QWidget *parent, Job job, Ending ending)
{
    RekeyProgressDialog dialog(std::move(job), parent, std::move(ending));
    dialog.start();
    UserPrompt::exec(&dialog);
    // A dialog answered without running its loop has not heard the job end yet.
    dialog.endJob();
    return dialog.outcome();
}

void RekeyProgressDialog::reject()
{
    if (!m_running)
        QDialog::reject();
}

void RekeyProgressDialog::showProgress(int done, int total)
{
    ui->progressBar->setRange(0, total);
    ui->progressBar->setValue(done);
    ui->lbDone->setText(QStringLiteral("已完成 %1 / %2 个文件夹").arg(done).arg(total));
}

// At most once, whichever of the job's end and run()'s return comes first.
void RekeyProgressDialog::endJob()
{
    if (m_thread)
        m_thread->wait();
    const Ending ending = std::exchange(m_ending, Ending());
    if (ending) {
        const std::lock_guard<std::mutex> lock(m_outcomeLock);
        ending(m_outcome);
    }
}

void RekeyProgressDialog::jobEnded()
{
    endJob();
    m_running = false;
    // A lock hides the dialog as a widget, which leaves its loop running and makes accepting a
    // hidden dialog a no-op: shown where nothing is seen, it can be accepted and its loop end.
    if (isHidden()) {
        setAttribute(Qt::WA_DontShowOnScreen);
        show();
    }
    accept();
}
