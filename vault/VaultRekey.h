#ifndef VAULTREKEY_H
#define VAULTREKEY_H

#include <QString>
#include <QStringList>
#include <functional>

// The job that re-encrypts every archive of the vault folder (and its kept versions) from one key
// to another, when the master passphrase is set, changed or removed. It survives being stopped
// at any point: a marker file (hidden, owner only, naming only the kinds of the two keys, never
// a key) says a job is under way until it is done; each archive is re-encrypted safely
// (ArchiveRekey), so it is always whole under exactly one of the two keys; and the next start
// sees the marker and finishes the job with resume(). The passphrase check file of the new
// passphrase is written before the first archive and put in place at the end, together with
// the settings flag, so that both passphrases can be verified while the job is pending.
class VaultRekey
{
public:
    enum class KeyKind
    {
        SettingKey, // the setting defaultArchiveKey
        Passphrase, // the user's master passphrase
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
    };
    // Called after each archive with how many of the vault's archives are done.
    using Progress = std::function<void(int done, int total)>;

    static const QString markerName;
    static const QString checkName;
    static const QString newCheckName;

    // Starts and runs a job from oldKey to newKey. For a passphrase, the key is the passphrase;
    // for the setting's key, its value. Refused (nothing finished, nothing touched) while
    // another job is pending, when a key is empty or when the old passphrase is not the one
    // set.
    Outcome run(KeyKind oldKind, const QString &oldKey, KeyKind newKind, const QString &newKey,
                const Progress &progress = Progress());

    bool isPending() const;
    KeyKind oldKind() const;
    KeyKind newKind() const;
    // True when only the finishing steps are left: then only the new key is needed.
    bool archivesDone() const;
    // Checks a passphrase against the old or the new one of the pending job.
    bool verifyOld(const QString &passphrase) const;
    bool verifyNew(const QString &passphrase) const;
    // Finishes the pending job; stale exports of a stopped run are deleted first. Refused
    // (nothing finished, nothing touched) when a passphrase given fails verifyOld or verifyNew
    // while it is still needed.
    Outcome resume(const QString &oldKey, const QString &newKey,
                   const Progress &progress = Progress());

    // Checks a passphrase against the one set (no job pending).
    bool verify(const QString &passphrase) const;

private:
    struct Marker
    {
        KeyKind oldKind = KeyKind::SettingKey;
        KeyKind newKind = KeyKind::SettingKey;
        bool archivesDone = false;
    };

    bool passphrasesHold(const Marker &marker, const QString &oldKey, const QString &newKey) const;
    bool begin(KeyKind oldKind, KeyKind newKind, const QString &newKey) const;
    Outcome reencryptAll(const QString &oldKey, const QString &newKey,
                         const Progress &progress) const;
    void reencryptFile(const QString &name, const QString &oldKey, const QString &newKey,
                       Outcome &outcome) const;
    bool finish(KeyKind newKind) const;
    QStringList archiveNames() const;
    QStringList versionNames() const;
    QStringList withVersions(const QString &archive) const;
    Marker readMarker() const;
    bool writeMarker(const Marker &marker) const;
    static QString pathOf(const QString &name);
};

#endif // VAULTREKEY_H
