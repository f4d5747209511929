#ifndef PAIRINGFLOW_H
#define PAIRINGFLOW_H

#include <QObject>
#include <QPointer>
#include <QString>

class MainWindow;
class PhoneSession;
class ServerService;
class SyncRunWatch;
class VaultCatalogue;

// The pairing gate: the window stays hidden until a phone has sent its list with a key; then
// the vault is scanned, compared with the phone's list in the comparison dialog and shown.
// The first pairing dialog also lets the user go on without the phone: the vault is shown
// without a comparison, and a phone that sends its list later (it scanned the code before)
// gets its comparison then, unless another dialog is open.
// Asked again from the window, the same gate runs over the shown window, after the run going,
// if any, has been ended. What a sync changes reaches the lists through the catalogue.
class PairingFlow : public QObject
{
    Q_OBJECT
public:
    // The flow runs on these, which must outlive it; it hides and shows window.
    PairingFlow(ServerService &server, VaultCatalogue &catalogue, PhoneSession &phone,
                SyncRunWatch &runOwner, MainWindow *window, QObject *parent = nullptr);

    // Starts the sync server and, shortly after, the first pairing.
    void start();

signals:
    void phoneConnect();

public slots:
    void showQRCode();
    void reOpenShowQRCode();
    void recievePhoneDataListFinish();

private:
    void serverStartFailed(const QString &message);
    void runPairing();
    // The pairing dialog's result.
    int pairWithPhone();
    void reportSyncServerFailure();
    void openWithoutPhone();
    void openPairedVault();
    void runComparison();

    ServerService &server;
    VaultCatalogue &catalogue;
    PhoneSession &phone;
    SyncRunWatch &runOwner;
    // The user may close the window, which destroys it, while a dialog or a scan lets events
    // through.
    QPointer<MainWindow> window;
    bool reopening = false;
    // Why the sync server did not start; empty while it runs.
    QString syncServerFailure;
    bool pairingDialogOpen = false;
    // Shown without the phone, and no phone has paired since.
    bool awaitingLatePhone = false;
};

#endif // PAIRINGFLOW_H
