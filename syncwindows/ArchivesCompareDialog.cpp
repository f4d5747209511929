#include "ArchivesCompareDialog.h"
#include "ui_ArchivesCompareDialog.h"

#include "ArchiveCompareItem.h"
#include "PhoneSession.h"
#include "ProgressDialog.h"
#include "SyncPlan.h"
#include "SyncRun.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"

#include <QSpacerItem>
#include <limits>

namespace {
const QString syncTitle = QStringLiteral("同步提示");

SyncOperation proposedOperation(CompareResult compareResult)
{
    switch (compareResult) {
    case CompareResult::PhoneOnly:
    case CompareResult::PhoneNewer:
        return SyncOperation::PhoneToPc;
    case CompareResult::PcOnly:
    case CompareResult::PcNewer:
        return SyncOperation::PcToPhone;
    case CompareResult::Same:
        break;
    }
    return SyncOperation::None;
}

ArchiveRecordPtr findArchive(const QList<ArchiveRecordPtr> &records, const QString &fileName)
{
    for (const ArchiveRecordPtr &record : records) {
        if (record->fileName() == fileName)
            return record;
    }
    return ArchiveRecordPtr();
}

// The figures come from the phone: bounded before multiplying, so nothing overflows, and one
// transfer fills at most its own hundred.
int transferPercent(qint64 progress, qint64 size)
{
    if (progress <= 0)
        return 0;
    if (progress >= size)
        return 100;
    if (progress > std::numeric_limits<qint64>::max() / 100)
        return int(progress / (size / 100));
    return int(progress * 100 / size);
}
} // namespace

ArchivesCompareDialog::ArchivesCompareDialog(const VaultCatalogue &catalogue,
                                             const PhoneSession &phone, SyncRun &run,
                                             QWidget *parent)
    : QDialog(parent), ui(new Ui::ArchivesCompareDialog), catalogue(catalogue), phone(phone),
      run(run), phoneHost(phone.phoneHost())
{
    ui->setupUi(this);
    connect(ui->toolSyncStart, &QToolButton::clicked, this, &ArchivesCompareDialog::doSync);
    ui->layMain->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    fillRows();
}

ArchivesCompareDialog::~ArchivesCompareDialog()
{
    delete ui;
}

// One row per compared file name, in file-name order, above the trailing spacer.
void ArchivesCompareDialog::fillRows()
{
    const QList<ArchiveRecordPtr> phoneArchives = phone.phoneArchives();
    const QList<ArchiveRecordPtr> pcArchives = catalogue.pcArchives();
    const QMap<QString, CompareResult> compared = catalogue.compareWith(phoneArchives);
    for (auto it = compared.cbegin(); it != compared.cend(); ++it) {
        auto *row = new ArchiveCompareItem(ui->scrollAreaWidgetContents);
        row->setPcArchive(findArchive(pcArchives, it.key()));
        row->setPhoneArchive(findArchive(phoneArchives, it.key()));
        row->setOperation(proposedOperation(it.value()));
        ui->layMain->insertWidget(ui->layMain->count() - 1, row);
    }
}

QList<ArchiveCompareItem *> ArchivesCompareDialog::rows() const
{
    QList<ArchiveCompareItem *> found;
    for (int i = 0; i < ui->layMain->count(); ++i) {
        if (auto *row = qobject_cast<ArchiveCompareItem *>(ui->layMain->itemAt(i)->widget()))
            found << row;
    }
    return found;
}

ArchiveRecordPtr ArchivesCompareDialog::transferredArchive(const QString &fileName,
                                                           SyncOperation syncOperation) const
{
    if (syncOperation == SyncOperation::PhoneToPc)
        return findArchive(phone.phoneArchives(), fileName);
    if (syncOperation == SyncOperation::PcToPhone)
        return findArchive(catalogue.pcArchives(), fileName);
    return ArchiveRecordPtr();
}

void ArchivesCompareDialog::doSync()
{
    run.clearSyncMap();
    SyncPlan plan;
    for (const ArchiveCompareItem *row : rows())
        plan.add(row->operation(), row->phoneArchive(), row->pcArchive());
    const QMap<QString, SyncOperation> operations = plan.operations();
    for (auto it = operations.cbegin(); it != operations.cend(); ++it)
        run.setSyncOperation(it.key(), it.value());

    if (plan.total() == 0) {
        UserPrompt::information(this, syncTitle, QStringLiteral("没有文件夹需要同步更新！"));
        return;
    }
    // Cancelled, the operations stay queued but are not handed out until the next start.
    if (UserPrompt::choose(this, syncTitle, plan.question(), QStringLiteral("开始同步"),
                           QStringLiteral("取消")))
        startRun();
}

void ArchivesCompareDialog::startRun()
{
    // A restart replaces the window of the run it ended.
    delete progressDialog;
    failedArchives.clear();
    progressDialog = new ProgressDialog(this);
    progressDialog->setMax(run.syncMap().size() * 100);
    progressDialog->setInfo(QStringLiteral("同步进度"));
    progressDialog->show();
    run.start(phoneHost);
}

void ArchivesCompareDialog::progressSync(qlonglong progress, QString fileName, int syncOperation)
{
    if (!progressDialog)
        return;
    const ArchiveRecordPtr archive =
        transferredArchive(fileName, syncOperationFromNumber(syncOperation));
    if (!archive || archive->size() <= 0)
        return;
    progressDialog->progressSum(transferPercent(progress, archive->size()));
}

void ArchivesCompareDialog::syncFinished()
{
    // The service reports the end on every poll until syncing is cleared: only the first
    // report of a run started here counts.
    if (!progressDialog)
        return;
    run.setSyncing(false);
    progressDialog->updateProgress(progressDialog->getMax());
    closeProgress();
    reportEnd();
    accept();
}

// What the phone moved before it went silent may have changed the vault: accepted, so that the
// window lists it again.
void ArchivesCompareDialog::runAbandoned()
{
    if (!progressDialog)
        return;
    closeProgress();
    UserPrompt::critical(this, QStringLiteral("同步"), QStringLiteral("同步中断：手机端没有响应"));
    accept();
}

void ArchivesCompareDialog::closeProgress()
{
    progressDialog->close();
    progressDialog->deleteLater();
    progressDialog = nullptr;
}

// The phone keeps its copy of an archive that failed; the desktop's stays as it was.
void ArchivesCompareDialog::uploadFailed(QString fileName)
{
    if (!progressDialog)
        return;
    const ArchiveRecordPtr archive = transferredArchive(fileName, SyncOperation::PhoneToPc);
    failedArchives << (archive && !archive->name().isEmpty() ? archive->name() : fileName);
}

void ArchivesCompareDialog::reportEnd()
{
    if (failedArchives.isEmpty()) {
        UserPrompt::information(
            this, QStringLiteral("同步"),
            QStringLiteral("与手机端同步完成！\n如果需要刷新手机端，请在手机端重新打开保险箱。"));
        return;
    }
    UserPrompt::critical(this, QStringLiteral("同步"),
                         QStringLiteral("同步失败：") + failedArchives.join(QStringLiteral("、")));
}
