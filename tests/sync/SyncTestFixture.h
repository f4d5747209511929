#ifndef SYNCTESTFIXTURE_H
#define SYNCTESTFIXTURE_H

#include "SyncTestClient.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Vault files and catalogue state shared by the sync tests.
namespace SyncTestFixture {
const std::string token = "tok1";

// Empties the catalogue's sync state and the vault folder (which is created again).
void resetSyncState();
QString vaultPath(const QString &fileName);
void writeVaultFile(const QString &fileName, const QByteArray &content);
QByteArray readVaultFile(const QString &fileName);
QStringList vaultEntries();
QByteArray someBytes(int size, int seed = 1);
// Puts one pending operation in the catalogue and lets client's poll take it, so that the
// service grants that transfer to the client. False when the poll did not hand it out.
bool grant(SyncTestClient &client, const QString &fileName, int operation);
} // namespace SyncTestFixture

#endif // SYNCTESTFIXTURE_H
