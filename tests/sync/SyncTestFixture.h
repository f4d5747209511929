#ifndef SYNCTESTFIXTURE_H
#define SYNCTESTFIXTURE_H

#include "Kinds.h"
#include "SyncTestClient.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string>

class PhoneSession;
class ServerService;
class SyncRun;
class VaultCatalogue;

// Vault files and catalogue state shared by the sync tests.
namespace SyncTestFixture {
const std::string token = "tok1";
// The key of the archives archiveBytes makes: the setting's, the key of a desktop without a
// master passphrase and of every archive on the phone.
QString archiveKey();

// What the service under test answers with: the desktop's archives under archiveKey, the
// phone's session and the sync run.
VaultCatalogue &catalogue();
PhoneSession &phoneSession();
SyncRun &syncRun();
// A host serving the three above.
ServerService *newHost(QObject *parent = nullptr);
// A host serving desktop's archives instead, which must outlive it.
ServerService *newHost(const VaultCatalogue &desktop, QObject *parent = nullptr);
// Starts host on address (a port the system picks unless given) and waits until it serves;
// returns the address a client reaches it at, or "" when it did not start.
std::string startHost(ServerService &host, const QString &address = QStringLiteral("127.0.0.1:0"));
// Empties the phone's session, the sync run and the vault folder (which is created again). The
// phone is left paired with a key, from no address in particular.
void resetSyncState();
QString vaultPath(const QString &fileName);
void writeVaultFile(const QString &fileName, const QByteArray &content);
QByteArray readVaultFile(const QString &fileName);
// Every entry of the vault folder, hidden ones too, but for the folder of kept versions.
QStringList vaultEntries();
QByteArray someBytes(int size, int seed = 1);
// The bytes of an archive under key holding one text item of about textSize bytes; seed makes
// archives of the same size differ.
QByteArray archiveBytes(int textSize, int seed = 1, const QString &key = archiveKey());
// Puts one pending operation in the catalogue and lets client's poll take it, so that the
// service grants that transfer to the client. False when the poll did not hand it out.
bool grant(SyncTestClient &client, const QString &fileName, SyncOperation operation);
} // namespace SyncTestFixture

#endif // SYNCTESTFIXTURE_H
