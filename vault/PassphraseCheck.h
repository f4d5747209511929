#ifndef PASSPHRASECHECK_H
#define PASSPHRASECHECK_H

#include "ArchiveKey.h"
#include "KeyDerivation.h"

#include <QString>
#include <optional>

// A small file of the program's own that turns the master passphrase into the vault's archive
// key and tells a right passphrase from a wrong one even when the vault holds no archive. It
// holds the key derivation's salt and cost, and a fingerprint of the derived key (ArchiveKey),
// which tells keys apart without giving one away: no secret. Readable by the owner only.
//
// Earlier versions used the passphrase itself as the archives' key and wrote this file as an
// SQLCipher file under it holding a fixed word; such a file is still read, so that its vault
// can be moved to a derived key (isLegacy).
class PassphraseCheck
{
public:
    explicit PassphraseCheck(const QString &path);

    QString path() const { return m_path; }
    bool exists() const;
    // Derives the key of passphrase with a new salt at cost and writes the file for it the safe
    // way: a hidden sibling, synced, renamed over the file. Returns that key; empty, when
    // nothing was written, leaves an earlier file as it was.
    ArchiveKey write(const QString &passphrase, const KeyDerivation::Cost &cost) const;
    // The archive key of passphrase when the file was written for it; empty otherwise. Slow on
    // purpose: it runs the derivation.
    ArchiveKey unlock(const QString &passphrase) const;
    // True when the file was written for key. Derives nothing.
    bool accepts(const ArchiveKey &key) const;
    // True for a file of an earlier version (the passphrase itself is the key).
    bool isLegacy() const;
    // Moves this file over other in one durable rename.
    bool moveTo(const PassphraseCheck &other) const;
    bool remove() const;

private:
    struct Content
    {
        KeyDerivation derivation;
        QByteArray fingerprint;
    };
    std::optional<Content> read() const;
    static QByteArray textOf(const Content &content);
    bool legacyAccepts(const ArchiveKey &key) const;

    QString m_path;
};

#endif // PASSPHRASECHECK_H
