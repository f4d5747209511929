#ifndef VAULTREKEY_H
#define VAULTREKEY_H

#include "ArchiveKey.h"
#include "KeyDerivation.h"
#include "PassphraseCheck.h"

#include <QString>
#include <QStringList>
#include <functional>

// The job that re-encrypts every archive of the vault folder (and its kept versions) from one key
// to another, when the master passphrase is set, changed or removed. It survives being stopped
// at any point: a marker file (hidden, owner only, naming only the kinds of the two keys, never
// a key) says a job is under way until it is done; each archive is re-encrypted safely
// (ArchiveRekey), so it is always whole under exactly one of the two keys; and the next start
// sees the marker and finishes the job with resume(). The passphrase check file of the new
// passphrase (PassphraseCheck, which derives its key) is written before the first archive and
// put in place at the end, together with the settings flag, so that both passphrases can be
// verified while the job is pending. The job itself works with keys: a passphrase's key comes
// from its check file, and only the new passphrase's is derived here.
class VaultRekey
{
public:
    enum class KeyKind
    {
        SettingKey, // the setting defaultArchiveKey
        Passphrase, // the key of the user's master passphrase (see PassphraseCheck)
    };
    struct Outcome
    {
        // Vault-relative names of the files that opened with neither key; they are left alone.
        QStringList unopened;
        // Archives that opened with the old key but could not be re-encrypted (a full disk);
        // they are whole under the old key and the job stays pending.
        QStringList failed;
        // The job is done: every archive is under the new key, the check file and the settings
        // flag are in place and the marker is gone.
        bool finished = false;
        // The new key, once the job has begun (finished or pending); empty when it was refused.
        ArchiveKey key;
    };
    // Called after each archive with how many of the vault's archives are done.
    using Progress = std::function<void(int done, int total)>;

    static const QString markerName;
    static const QString checkName;
    static const QString newCheckName;

    // A new passphrase's key is derived at newPassphraseCost.
    explicit VaultRekey(
        const KeyDerivation::Cost &newPassphraseCost = KeyDerivation::programCost());

    // Starts and runs a job from the archives' key oldKey (the setting's value, or the key the
    // check file gave for the passphrase set) to a new key: for a passphrase, derived from
    // newSecret with a new salt; for the setting's key, newSecret is its value. Refused
    // (nothing finished, nothing touched) while another job is pending, when a key is empty or
    // when oldKey is not the key of the passphrase set.
    Outcome run(KeyKind oldKind, const ArchiveKey &oldKey, KeyKind newKind,
                const QString &newSecret, const Progress &progress = Progress());

    bool isPending() const;
    KeyKind oldKind() const;
    KeyKind newKind() const;
    // True when only the finishing steps are left: then only the new key is needed.
    bool archivesDone() const;
    // The key of the pending job's old or new passphrase, when passphrase is that one; empty
    // otherwise. Slow on purpose: they run the derivation.
    ArchiveKey unlockOld(const QString &passphrase) const;
    ArchiveKey unlockNew(const QString &passphrase) const;
    // Finishes the pending job; stale exports of a stopped run are deleted first. Refused
    // (nothing finished, nothing touched) when a passphrase's key given is not the one its
    // check file was written for while it is still needed.
    Outcome resume(const ArchiveKey &oldKey, const ArchiveKey &newKey,
                   const Progress &progress = Progress());

    // The key of the passphrase set (no job pending), when passphrase is that one; empty
    // otherwise. Slow on purpose: it runs the derivation.
    ArchiveKey unlock(const QString &passphrase) const;
    // True when the passphrase set is itself the archives' key, as in earlier versions: the
    // vault is to move to a derived key (a run from the passphrase to itself).
    bool usesLegacyKey() const;

private:
    struct Marker
    {
        KeyKind oldKind = KeyKind::SettingKey;
        KeyKind newKind = KeyKind::SettingKey;
        bool archivesDone = false;
    };

    bool keysHold(const Marker &marker, const ArchiveKey &oldKey, const ArchiveKey &newKey) const;
    ArchiveKey begin(KeyKind oldKind, KeyKind newKind, const QString &newSecret) const;
    Outcome reencryptAll(const ArchiveKey &oldKey, const ArchiveKey &newKey,
                         const Progress &progress) const;
    void reencryptFile(const QString &name, const ArchiveKey &oldKey, const ArchiveKey &newKey,
                       Outcome &outcome) const;
    PassphraseCheck currentCheck() const;
    PassphraseCheck pendingCheck() const;
    bool finish(KeyKind newKind) const;
    QStringList archiveNames() const;
    QStringList versionNames() const;
    QStringList withVersions(const QString &archive) const;
    Marker readMarker() const;
    bool writeMarker(const Marker &marker) const;
    static QString pathOf(const QString &name);

    KeyDerivation::Cost newPassphraseCost;
};

#endif // VAULTREKEY_H
