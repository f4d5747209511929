#ifndef PASSPHRASECOMMANDS_H
#define PASSPHRASECOMMANDS_H

#include "VaultRekey.h"

#include <QPointer>
#include <QString>
#include <functional>

class MainWindow;
class VaultCatalogue;

// Setting, changing and removing the master passphrase, each a re-encryption of the whole vault
// under a progress dialog, and the end of one that an earlier run left unfinished. The vault's
// lists are emptied and its stores closed before the files are replaced, and the vault is
// listed again under the new key after. Each ends with a message that says what now protects
// the vault.
class PassphraseCommands
{
public:
    PassphraseCommands(VaultCatalogue &catalogue, MainWindow *window);

    void setPassphrase();
    void changePassphrase();
    // Asks first: without a passphrase anyone can open the vault.
    void removePassphrase();
    // Finishes a re-encryption left pending, asking for the passphrases it needs; false when
    // the user quits instead. On true the catalogue holds the key the vault now opens with.
    bool finishPendingJob();

private:
    using KeyKind = VaultRekey::KeyKind;
    using Verifier = std::function<bool(const QString &)>;
    void rekey(KeyKind oldKind, const QString &oldKey, KeyKind newKind, const QString &newKey);
    VaultRekey::Outcome
    runWithProgress(const std::function<VaultRekey::Outcome(const VaultRekey::Progress &)> &job);
    void report(const VaultRekey::Outcome &outcome, KeyKind oldKind, KeyKind newKind);
    static QString nowInForce(KeyKind oldKind, KeyKind newKind);
    static bool keyOf(KeyKind kind, const Verifier &verifier, const QString &message, QString &key);

    VaultCatalogue &catalogue;
    QPointer<MainWindow> window;
};

#endif // PASSPHRASECOMMANDS_H
