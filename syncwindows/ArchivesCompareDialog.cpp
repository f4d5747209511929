/*
 * Builds the rows from a comparison of the two archive lists, turns the rows' directions into a
 * plan and follows the run through signals of runOwner. The layout itself is the list of rows:
 * fillRows inserts them and rows collects them back. progressDialog doubles as the flag that a run
 * started here is being shown; while it is null, progress and end signals are ignored. The
 * catalogue, the phone and runOwner are held by reference, so they must outlive the dialog.
 */
#include "ArchivesCompareDialog.h"
#include "ui_ArchivesCompareDialog.h"

#include "ArchiveCompareItem.h"
#include "PhoneSession.h"
#include "ProgressDialog.h"
#include "SyncPlan.h"
#include "SyncRunWatch.h"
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

// A name absent from the list gives a null pointer, which is how a row gets an empty side and how
// progressSync learns that an archive is no longer listed.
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
    // Also catches a size of zero or less, so below this point size is greater than progress and
    // both are positive.
    if (progress >= size)
        return 100;
    // Multiplying would overflow here, so size is divided instead: 10^17 of 4 * 10^17 gives 10^17
    // / (4 * 10^15) = 25. Size is far above 100, so the divisor cannot be zero.
    if (progress > std::numeric_limits<qint64>::max() / 100)
        return int(progress / (size / 100));
    return int(progress * 100 / size);
}
} // namespace

ArchivesCompareDialog::ArchivesCompareDialog(const VaultCatalogue &catalogue,
                                             const PhoneSession &phone, SyncRunWatch &runOwner,
                                             QWidget *parent)
    : QDialog(parent), ui(new Ui::ArchivesCompareDialog), catalogue(catalogue), phone(phone),
      runOwner(runOwner), phoneHost(phone.phoneHost())
{
    ui->setupUi(this);
    connect(ui->toolSyncStart, &QToolButton::clicked, this, &ArchivesCompareDialog::doSync);
    connect(&runOwner, &SyncRunWatch::progressed, this, &ArchivesCompareDialog::progressSync);
    connect(&runOwner, &SyncRunWatch::runEnded, this, &ArchivesCompareDialog::runEnded);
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
        // The spacer added in the constructor is the last item, so count - 1 puts the row just
        // before it and after the earlier rows.
        ui->layMain->insertWidget(ui->layMain->count() - 1, row);
    }
}

QList<ArchiveCompareItem *> ArchivesCompareDialog::rows() const
{
    QList<ArchiveCompareItem *> found;
    for (int i = 0; i < ui->layMain->count(); ++i) {
        // The spacer has no widget, so the cast yields null and it is left out.
        if (auto *row = qobject_cast<ArchiveCompareItem *>(ui->layMain->itemAt(i)->widget()))
            found << row;
    }
    return found;
}

ArchiveRecordPtr ArchivesCompareDialog::transferredArchive(const QString &fileName,
                                                           SyncOperation syncOperation) const
{
    // The source side's record is wanted, since its size is the measure for the progress. The list
    // is read afresh and may have changed since the rows were built.
    if (syncOperation == SyncOperation::PhoneToPc)
        return findArchive(phone.phoneArchives(), fileName);
    if (syncOperation == SyncOperation::PcToPhone)
        return findArchive(catalogue.pcArchives(), fileName);
    return ArchiveRecordPtr();
}

// Whatever was going ends first, its window before it, so that its end does not close this
// dialog.
void ArchivesCompareDialog::doSync()
{
    delete progressDialog;
    progressDialog = nullptr;
    runOwner.endRun();
    SyncPlan plan;
    for (const ArchiveCompareItem *row : rows())
        plan.add(row->operation(), row->phoneArchive(), row->pcArchive());
    if (plan.total() == 0) {
        UserPrompt::information(this, syncTitle, QStringLiteral("没有文件夹需要同步更新！"));
        return;
    }
    if (UserPrompt::choose(this, syncTitle, plan.question(), QStringLiteral("开始同步"),
                           QStringLiteral("取消")))
        startRun(plan);
}

void ArchivesCompareDialog::startRun(const SyncPlan &plan)
{
    runOwner.startRun(plan, phoneHost);
    progressDialog = new ProgressDialog(this);
    // Each planned transfer owns a hundred of the bar: three give a maximum of 300.
    progressDialog->setMax(plan.operations().size() * 100);
    progressDialog->setInfo(QStringLiteral("同步进度"));
    progressDialog->show();
}

void ArchivesCompareDialog::progressSync(qlonglong progress, const QString &fileName,
                                         int syncOperation)
{
    if (!progressDialog)
        return;
    const ArchiveRecordPtr archive =
        transferredArchive(fileName, syncOperationFromNumber(syncOperation));
    if (!archive || archive->size() <= 0)
        return;
    progressDialog->progressSum(transferPercent(progress, archive->size()));
}

// The program reports how the run ended, whether or not this dialog is still open.
void ArchivesCompareDialog::runEnded()
{
    if (!progressDialog)
        return;
    progressDialog->updateProgress(progressDialog->getMax());
    progressDialog->close();
    progressDialog->deleteLater();
    // deleteLater frees the window only once control is back in the event loop; clearing the
    // pointer now makes later signals stop at the null check.
    progressDialog = nullptr;
    accept();
}
