#ifndef ARCHIVESCOMPAREDIALOG_H
#define ARCHIVESCOMPAREDIALOG_H

#include "ArchiveRecord.h"
#include "Kinds.h"

#include <QDialog>
#include <QList>
#include <QString>

class ArchiveCompareItem;
class SyncPlan;
class PhoneSession;
class ProgressDialog;
class SyncRunWatch;
class VaultCatalogue;

namespace Ui {
class ArchivesCompareDialog;
}

// Shows the phone's and the desktop's archives side by side, one row per file name with the
// proposed direction, lets the user change directions and asks the run's owner to start the
// sync; a progress window follows the run while the dialog is open. Closing the dialog leaves
// the run going: its owner sees it to its end, which the program reports. Accepted means the
// run started here has ended.
class ArchivesCompareDialog : public QDialog
{
    Q_OBJECT
public:
    // Compares the phone's list with the desktop's records as they are now; the chosen
    // transfers go to runOwner.
    ArchivesCompareDialog(const VaultCatalogue &catalogue, const PhoneSession &phone,
                          SyncRunWatch &runOwner, QWidget *parent = nullptr);
    ~ArchivesCompareDialog() override;

public slots:
    void progressSync(qlonglong progress, const QString &fileName, int syncOperation);
    void runEnded();

private slots:
    void doSync();

private:
    void fillRows();
    QList<ArchiveCompareItem *> rows() const;
    ArchiveRecordPtr transferredArchive(const QString &fileName, SyncOperation syncOperation) const;
    void startRun(const SyncPlan &plan);

    Ui::ArchivesCompareDialog *ui;
    const VaultCatalogue &catalogue;
    const PhoneSession &phone;
    SyncRunWatch &runOwner;
    // The phone whose list the rows show: the run started here belongs to it alone.
    const QString phoneHost;
    ProgressDialog *progressDialog = nullptr;
};

#endif // ARCHIVESCOMPAREDIALOG_H
