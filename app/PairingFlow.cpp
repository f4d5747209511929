#include "PairingFlow.h"

#include "ArchivesCompareDialog.h"
#include "MainWindow.h"
#include "PhoneSession.h"
#include "QRCodeDialog.h"
#include "ServerService.h"
#include "SyncRunWatch.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"
#include "VaultScanBox.h"

#include <QTimer>

PairingFlow::PairingFlow(ServerService &server, VaultCatalogue &catalogue, PhoneSession &phone,
                         SyncRunWatch &runOwner, MainWindow *window, QObject *parent)
    : QObject(parent), server(server), catalogue(catalogue), phone(phone), runOwner(runOwner),
      window(window)
{
    connect(&server, &ServerService::recievePhoneDataListFinish, this,
            &PairingFlow::recievePhoneDataListFinish);
    connect(&server, &ServerService::startFailed, this, &PairingFlow::serverStartFailed);
    connect(window, &MainWindow::pairingRequested, this, &PairingFlow::reOpenShowQRCode);
}

void PairingFlow::start()
{
    server.start(QThread::InheritPriority);
    QTimer::singleShot(50, this, &PairingFlow::showQRCode);
}

void PairingFlow::serverStartFailed(const QString &message)
{
    syncServerFailure = message;
    if (pairingDialogOpen)
        reportSyncServerFailure();
}

void PairingFlow::showQRCode()
{
    window->hide();
    reopening = false;
    runPairing();
}

void PairingFlow::reOpenShowQRCode()
{
    runOwner.endRun();
    catalogue.withdrawArchives();
    reopening = true;
    runPairing();
}

// A phone that sends no key is never let in.
void PairingFlow::recievePhoneDataListFinish()
{
    if (phone.phoneHasKey())
        emit phoneConnect();
}

void PairingFlow::runPairing()
{
    const bool paired = pairWithPhone();
    if (!window)
        return;
    if (paired) {
        if (!reopening)
            window->show();
        openPairedVault();
    } else if (reopening) {
        catalogue.relist();
    } else {
        // Never shown: closing destroys the window, and with it the program ends.
        QTimer::singleShot(100, window, &QWidget::close);
    }
}

bool PairingFlow::pairWithPhone()
{
    reportSyncServerFailure();
    QRCodeDialog dialog(phone);
    connect(this, &PairingFlow::phoneConnect, &dialog, &QRCodeDialog::phoneConnect);
    pairingDialogOpen = true;
    const bool paired = UserPrompt::exec(&dialog) == QDialog::Accepted;
    pairingDialogOpen = false;
    return paired;
}

// Without its server the program can never pair: every pairing attempt says why, rather than
// leaving the user to wait for a phone. No parent, so no window's lifetime depends on the box.
void PairingFlow::reportSyncServerFailure()
{
    if (!syncServerFailure.isEmpty())
        UserPrompt::critical(nullptr, QStringLiteral("手机端同步"), syncServerFailure);
}

void PairingFlow::openPairedVault()
{
    VaultScanBox::scan(catalogue);
    runComparison();
    catalogue.relist();
}

// The dialog is the window's child, so it goes with the window if the user closes it meanwhile.
void PairingFlow::runComparison()
{
    if (!window)
        return;
    const QPointer<ArchivesCompareDialog> compare =
        new ArchivesCompareDialog(catalogue, phone, runOwner, window);
    UserPrompt::exec(compare);
    delete compare;
}
