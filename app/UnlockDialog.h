#ifndef UNLOCKDIALOG_H
#define UNLOCKDIALOG_H

#include "ArchiveKey.h"

#include <QDialog>
#include <functional>

namespace Ui {
class UnlockDialog;
}

// Asks for the master passphrase before anything of the vault is opened. A wrong passphrase
// keeps the dialog open for another try, as often as the user likes; "退出" and the title
// bar's button reject it, after asking while changes made before a lock wait for the unlock.
// Esc does nothing: a reflex key must not end the program, and with it those changes. Turning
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

    // Replaces the line above the field, e.g. to say which passphrase is asked for; an empty
    // text puts back the usual one.
    void setMessage(const QString &text);
    // Whether quitting would lose changes that wait for the unlock.
    void setChangesWaiting(bool waiting);
    // The key of the passphrase that unlocked; empty unless the dialog was accepted.
    ArchiveKey key() const;

    // Runs the dialog (with message above the field, unless empty) until the user gives a
    // passphrase whose key unlocker returns, put in key (true), or quits.
    static bool ask(const Unlocker &unlocker, const QString &message, ArchiveKey &key);

public slots:
    // Refused while a passphrase is being checked; the title bar's button ends up here.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void tryUnlock();
    void setWorking(bool working);

    Ui::UnlockDialog *ui;
    Unlocker m_unlocker;
    ArchiveKey m_key;
    bool m_working = false;
    bool m_changesWaiting = false;
};

#endif // UNLOCKDIALOG_H
