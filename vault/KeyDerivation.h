#ifndef KEYDERIVATION_H
#define KEYDERIVATION_H

#include "ArchiveKey.h"

#include <QByteArray>
#include <QString>

// How the master passphrase becomes the key of the vault's archives: Argon2id (libsodium's
// crypto_pwhash), slow and memory-hard on purpose, from the passphrase and a random salt of the
// vault's own. It runs once per unlock, so every archive opens without a derivation of its own,
// while every guess costs an attacker the whole derivation.
class KeyDerivation
{
public:
    struct Cost
    {
        quint64 passes = 0;
        quint64 memoryBytes = 0;
    };

    static constexpr int saltSize = 16;

    // What the program gives a new passphrase: libsodium's "moderate" limits, 3 passes over
    // 256 MiB, about a second here (bench_unlock measures it).
    static Cost programCost();
    // libsodium's "interactive" limits (2 passes over 64 MiB): a cost that only tests give
    // their vaults, so that they stay quick.
    static Cost interactiveCost();

    KeyDerivation(const QByteArray &salt, const Cost &cost);
    // A derivation with a new random salt.
    static KeyDerivation withNewSalt(const Cost &cost);

    QByteArray salt() const { return m_salt; }
    Cost cost() const { return m_cost; }
    // A salt of saltSize bytes and a cost between libsodium's minimum and a bound far above the
    // program's, so that a damaged file cannot make an unlock run for hours.
    bool isValid() const;

    // The 256-bit key of passphrase, whatever its characters; empty when the passphrase is
    // empty, the derivation is not valid or its memory cannot be had.
    ArchiveKey derive(const QString &passphrase) const;

private:
    QByteArray m_salt;
    Cost m_cost;
};

#endif // KEYDERIVATION_H
