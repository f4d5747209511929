#ifndef REFERENCEKEY_H
#define REFERENCEKEY_H

#include <QString>

// The archive key of a passphrase as a check file records its derivation, computed here with
// libsodium's Argon2id directly rather than through the program's classes, in the x'<hex>' form
// that SQLCipher (and its shell) uses as a raw key. Empty when the file cannot be read.
namespace ReferenceKey {
QString rawKeyForm(const QString &checkPath, const QString &passphrase);
} // namespace ReferenceKey

#endif // REFERENCEKEY_H
