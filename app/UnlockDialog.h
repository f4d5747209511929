#ifndef UNLOCKDIALOG_H
#define UNLOCKDIALOG_H

#include "ArchiveKey.h"

#include <QDialog>
#include <functional>

namespace Ui {
class UnlockDialog;
}

// Asks for the master passphrase before anything of the vault is opened. A wrong passphrase
// keeps the dialog open for another try, as often as the user likes; "退出" rejects it. Turning
// a passphrase into its key takes about a second: it runs off the GUI thread while the dialog
// says it is at work and takes no input.
class UnlockDialog : public QDialog
{
    Q_OBJECT
public:
    // The key of a passphrase when it is the one asked for; empty otherwise.
    using Unlocker = std::function<ArchiveKey(const QString &)>;

    explicit UnlockDialog(Unlocker unlocker, QWidget *parent = nullptr);
    ~UnlockDialog() override;

    // Replaces the line above the field, e.g. to say which passphrase is asked for.
    void setMessage(const QString &text);
    // The key of the passphrase that unlocked; empty unless the dialog was accepted.
    ArchiveKey key() const;

    // Runs the dialog (with message above the field, unless empty) until the user gives a
    // passphrase whose key unlocker returns, put in key (true), or quits.
    static bool ask(const Unlocker &unlocker, const QString &message, ArchiveKey &key);

public slots:
    // Refused while a passphrase is being checked: Esc and the title bar's button end up here.
    void reject() override;

private:
    void tryUnlock();
    void setWorking(bool working);

    Ui::UnlockDialog *ui;
    Unlocker m_unlocker;
    ArchiveKey m_key;
    bool m_working = false;
};

#endif // UNLOCKDIALOG_H
