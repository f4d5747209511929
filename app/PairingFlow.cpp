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

#include <QApplication>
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

// A phone that sends no key is never let in. A late phone is not taken while the user has
// another dialog open, which the comparison would run under: "手机端同步" pairs it then.
void PairingFlow::recievePhoneDataListFinish()
{
    if (!phone.phoneHasKey())
        return;
    emit phoneConnect();
    if (!awaitingLatePhone || pairingDialogOpen || QApplication::activeModalWidget() ||
        catalogue.key().isEmpty())
        return;
    awaitingLatePhone = false;
    openPairedVault();
}

void PairingFlow::runPairing()
{
    const int result = pairWithPhone();
    if (!window)
        return;
    if (result == QDialog::Accepted) {
        awaitingLatePhone = false;
        if (!reopening)
            window->show();
        openPairedVault();
    } else if (result == QRCodeDialog::WithoutPhone) {
        openWithoutPhone();
    } else if (reopening) {
        catalogue.relist();
    } else {
        // Never shown: closing destroys the window, and with it the program ends.
        QTimer::singleShot(100, window, &QWidget::close);
    }
}

int PairingFlow::pairWithPhone()
{
    reportSyncServerFailure();
    QRCodeDialog dialog(phone);
    if (!reopening)
        dialog.offerWithoutPhone();
    connect(this, &PairingFlow::phoneConnect, &dialog, &QRCodeDialog::phoneConnect);
    pairingDialogOpen = true;
    const int result = UserPrompt::exec(&dialog);
    pairingDialogOpen = false;
    return result;
}

// Without its server the program can never pair: every pairing attempt says why, rather than
// leaving the user to wait for a phone. No parent, so no window's lifetime depends on the box.
void PairingFlow::reportSyncServerFailure()
{
    if (!syncServerFailure.isEmpty())
        UserPrompt::critical(nullptr, QStringLiteral("手机端同步"), syncServerFailure);
}

// The sync server keeps listening: "手机端同步" pairs as from a paired window, and a phone that
// scanned the code meanwhile is still let in.
void PairingFlow::openWithoutPhone()
{
    awaitingLatePhone = true;
    window->show();
    VaultScanBox::scan(catalogue);
    catalogue.relist();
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
