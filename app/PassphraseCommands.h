#ifndef PASSPHRASECOMMANDS_H
#define PASSPHRASECOMMANDS_H

#include "KeyDerivation.h"
#include "PassphraseDialog.h"
#include "RekeyProgressDialog.h"
#include "UnlockDialog.h"
#include "VaultRekey.h"

#include <QPointer>
#include <QString>
#include <functional>

class MainWindow;
class VaultCatalogue;

// Setting, changing and removing the master passphrase, each a re-encryption of the whole vault
// under a progress dialog, and the end of one that an earlier run left unfinished. The vault's
// lists are emptied and its stores closed before the files are replaced, the catalogue takes
// the key the vault opens with the moment the job ends (the job's watch hears of it then, so that
// a lock meanwhile lets go of it at once; the job itself keeps no key past its end), and the vault
// is listed again under the new key after. Each ends with a message that says what now protects
// the vault. A vault of an earlier version, whose passphrase is itself the archives' key, moves
// to a key derived from the passphrase at its first unlock; the passphrase stays as it was, and
// the user is advised to change it, for copies made before keep the old key.
class PassphraseCommands
{
public:
    // What became of a re-encryption left pending at start.
    enum class Pending
    {
        // None was pending, or it was left as it was (the user declined it, or its marker did
        // not verify): the vault unlocks as without one.
        NotResumed,
        // It is done or stays pending after a failure; the catalogue holds the key the vault
        // now opens with.
        Resumed,
        Quit, // the user quit instead
    };

    // Told when a job of setPassphrase, changePassphrase or removePassphrase starts and ends.
    using JobWatch = std::function<void(bool running)>;

    // A new passphrase's key is derived at cost.
    PassphraseCommands(VaultCatalogue &catalogue, MainWindow *window,
                       const KeyDerivation::Cost &cost = KeyDerivation::programCost());

    void watchJobs(JobWatch watch);

    void setPassphrase();
    void changePassphrase();
    // Asks first: without a passphrase anyone can open the vault.
    void removePassphrase();
    // Finishes a re-encryption left pending, asking for the passphrases it needs; one that ends
    // under the setting's key asks first, as removePassphrase does. Nothing of it resumes
    // before its marker verifies (VaultRekey::verifies); one that does not changes nothing and
    // says so.
    Pending finishPendingJob();
    // Asks for the passphrase of a vault whose passphrase is itself the archives' key
    // (VaultRekey::usesLegacyKey) and re-encrypts it under the passphrase's derived key; false
    // when the user quits instead. On true the catalogue holds the key the vault now opens with.
    bool unlockLegacyVault();

private:
    static PassphraseDialog::Verifier keepingCurrentKey(const VaultRekey &check,
                                                        ArchiveKey &currentKey);
    using KeyKind = VaultRekey::KeyKind;
    // What the message after a finished job says now protects the vault.
    enum class Closing
    {
        Moved, // to the derived key: the passphrase stays as it was
        Set,
        Changed,
        Removed,
    };
    void rekey(KeyKind oldKind, ArchiveKey oldKey, KeyKind newKind, const QString &newSecret);
    void runJob(KeyKind oldKind, ArchiveKey oldKey, KeyKind newKind, const QString &newSecret,
                Closing closing);
    VaultRekey::Outcome runWithProgress(RekeyProgressDialog::Job job);
    void report(const VaultRekey::Outcome &outcome, Closing closing);
    static Closing closingOf(KeyKind oldKind, KeyKind newKind);
    bool confirmRemoval() const;
    bool pendingKeys(const VaultRekey &job, ArchiveKey &oldKey, ArchiveKey &newKey,
                     bool &keepsPassphrase) const;
    void refuseMarker() const;
    static bool keyOf(KeyKind kind, const UnlockDialog::Unlocker &unlocker, const QString &message,
                      ArchiveKey &key);

    VaultCatalogue &catalogue;
    QPointer<MainWindow> window;
    KeyDerivation::Cost cost;
    JobWatch jobWatch;
};

#endif // PASSPHRASECOMMANDS_H
