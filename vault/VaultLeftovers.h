#ifndef VAULTLEFTOVERS_H
#define VAULTLEFTOVERS_H

#include <QString>
#include <QStringList>

// The program's own hidden files that a stopped run leaves in the vault folder: a received
// upload (".part"), a re-encrypted copy (".rekey", ".part.rekey") and a version on its way back
// to its archive's place (".restoring"). The vault lists none of them, and a received upload is
// under the public key; only the run that made one uses it, so at start every one is stale.
class VaultLeftovers
{
public:
    static const QString receiveSuffix;
    static const QString restoringSuffix;

    // Deletes the stale copies (with their journals) and puts a version that was being restored
    // back among the archive's versions. For the start, before any job or transfer runs.
    static void clear();
    // Deletes the stale re-encrypted copies only, in the vault folder and among the versions.
    static void removeStaleExports();

private:
    static void removeMatching(const QString &folder, const QStringList &suffixes);
    static void putBackRestoring();
};

#endif // VAULTLEFTOVERS_H
