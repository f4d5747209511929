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
//
// Anyone who can put a file into the vault folder can plant a marker, so the marker carries a
// MAC over its whole content under the key of each passphrase of the job (the setting's key is
// public: a MAC under it would prove nothing). Nothing resumes before the MAC verifies under the
// old passphrase's key while its check file is in place, under the new one's after. A marker of
// an earlier version has none: it resumes only where no MAC is needed, a job from the setting's
// key (whose archives anyone could read), the move from an earlier version's key, or a removal,
// which the user confirms; a change between two passphrases is refused. A removal passes over
// every archive again whatever its marker says.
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
    // The pending job's marker is one this program could have written (known kinds, a job that
    // changes the key) and the check files its passphrases need are there, and a job that sets
    // a passphrase does not end over one already set. Otherwise it is not worth a passphrase:
    // resume refuses it and nothing changes.
    bool isResumable() const;
    KeyKind oldKind() const;
    KeyKind newKind() const;
    // True when only the finishing steps are left.
    bool archivesDone() const;
    // True when resume needs the old passphrase's key: while archives are left under it or its
    // check file is in place, which it then authenticates the marker with.
    bool needsOldKey() const;
    // True when the pending job is resumable, the keys are the ones its check files were
    // written for (an old key only where needsOldKey) and its marker's MAC verifies under the
    // old key where needsOldKey, the new one otherwise; for a marker of an earlier version, see
    // above.
    bool verifies(const ArchiveKey &oldKey, const ArchiveKey &newKey) const;
    // The key of the pending job's old or new passphrase, when passphrase is that one; empty
    // otherwise. Slow on purpose: they run the derivation.
    ArchiveKey unlockOld(const QString &passphrase) const;
    ArchiveKey unlockNew(const QString &passphrase) const;
    // Finishes the pending job; stale exports of a stopped run are deleted first. Refused
    // (nothing finished, nothing touched) unless verifies(oldKey, newKey).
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
        // False for a marker that does not read as the program writes them.
        bool wellFormed = false;
        // The MACs under the old and the new passphrase's key, each where that key is one;
        // neither in an earlier version's marker.
        QByteArray oldMac;
        QByteArray newMac;

        bool isSigned() const { return !oldMac.isEmpty() || !newMac.isEmpty(); }
        QByteArray text() const;
    };

    bool needsOldKey(const Marker &marker) const;
    bool isResumable(const Marker &marker) const;
    bool keysHold(const Marker &marker, const ArchiveKey &oldKey, const ArchiveKey &newKey) const;
    bool macHolds(const Marker &marker, const ArchiveKey &oldKey, const ArchiveKey &newKey) const;
    bool resumesUnsigned(const Marker &marker) const;
    ArchiveKey begin(KeyKind oldKind, const ArchiveKey &oldKey, KeyKind newKind,
                     const QString &newSecret) const;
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
    bool writeMarker(const Marker &marker, const ArchiveKey &oldKey,
                     const ArchiveKey &newKey) const;
    static QString pathOf(const QString &name);

    KeyDerivation::Cost newPassphraseCost;
};

#endif // VAULTREKEY_H
