#ifndef PASSPHRASECHECK_H
#define PASSPHRASECHECK_H

#include <QString>

// A tiny SQLCipher file of the program's own, encrypted with the master passphrase, that tells
// a right passphrase from a wrong one even when the vault holds no archive. It holds no
// secret: only a fixed word, which reads back only under the passphrase it was written with.
// Readable by the owner only.
class PassphraseCheck
{
public:
    explicit PassphraseCheck(const QString &path);

    QString path() const { return m_path; }
    bool exists() const;
    // Writes the file for passphrase the safe way: a hidden sibling, synced, renamed over the
    // file. False leaves an earlier file as it was.
    bool write(const QString &passphrase) const;
    // True when the file is there and opens with passphrase.
    bool verify(const QString &passphrase) const;
    // Moves this file over other in one durable rename.
    bool moveTo(const PassphraseCheck &other) const;
    bool remove() const;

private:
    static bool writeContent(const QString &path, const QString &passphrase);

    QString m_path;
};

#endif // PASSPHRASECHECK_H
