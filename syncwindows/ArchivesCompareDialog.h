#ifndef ARCHIVESCOMPAREDIALOG_H
#define ARCHIVESCOMPAREDIALOG_H

#include "ArchiveRecord.h"
#include "Kinds.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class ArchiveCompareItem;
class PhoneSession;
class ProgressDialog;
class SyncRun;
class VaultCatalogue;

namespace Ui {
class ArchivesCompareDialog;
}

// Shows the phone's and the desktop's archives side by side, one row per file name with the
// proposed direction, lets the user change directions and start the sync, and follows the
// run in a progress window until the sync service reports its end. Accepted means a sync ran
// to its end; the closing message names the archives whose upload failed, if any.
class ArchivesCompareDialog : public QDialog
{
    Q_OBJECT
public:
    // Compares the phone's list with the desktop's records as they are now; the chosen
    // operations go to run.
    ArchivesCompareDialog(const VaultCatalogue &catalogue, const PhoneSession &phone, SyncRun &run,
                          QWidget *parent = nullptr);
    ~ArchivesCompareDialog() override;

public slots:
    void progressSync(qlonglong progress, QString fileName, int syncOperation);
    void syncFinished();
    void uploadFailed(QString fileName);
    // The run ended because the phone went silent.
    void runAbandoned();

private slots:
    void doSync();

private:
    void fillRows();
    QList<ArchiveCompareItem *> rows() const;
    ArchiveRecordPtr transferredArchive(const QString &fileName, SyncOperation syncOperation) const;
    void startRun();
    void closeProgress();
    void reportEnd();

    Ui::ArchivesCompareDialog *ui;
    const VaultCatalogue &catalogue;
    const PhoneSession &phone;
    SyncRun &run;
    // The phone whose list the rows show: the run started here belongs to it alone.
    const QString phoneHost;
    ProgressDialog *progressDialog = nullptr;
    // Display names of the archives of this run whose upload failed.
    QStringList failedArchives;
};

#endif // ARCHIVESCOMPAREDIALOG_H
