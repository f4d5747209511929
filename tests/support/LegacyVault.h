#ifndef LEGACYVAULT_H
#define LEGACYVAULT_H

#include <QString>

// A vault as earlier versions left it under a master passphrase: the passphrase itself was the
// SQLCipher key of every archive and of the check file, an SQLCipher file holding a fixed word.
namespace LegacyVault {
// Writes such a check file for passphrase at path.
bool writeCheck(const QString &path, const QString &passphrase);
// Does what setting a passphrase did in earlier versions: every archive of the vault folder and
// its kept versions under the setting's key is re-encrypted with the passphrase as key, the
// check file written and the settings flag set.
bool setPassphrase(const QString &passphrase);
} // namespace LegacyVault

#endif // LEGACYVAULT_H
