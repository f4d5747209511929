#ifndef UNLOCKDIALOG_H
#define UNLOCKDIALOG_H

#include <QDialog>
#include <functional>

namespace Ui {
class UnlockDialog;
}

// Asks for the master passphrase before anything of the vault is opened. A wrong passphrase
// keeps the dialog open for another try, as often as the user likes; "退出" rejects it.
class UnlockDialog : public QDialog
{
    Q_OBJECT
public:
    // Tells whether a text is the passphrase asked for.
    using Verifier = std::function<bool(const QString &)>;

    explicit UnlockDialog(Verifier verifier, QWidget *parent = nullptr);
    ~UnlockDialog() override;

    // Replaces the line above the field, e.g. to say which passphrase is asked for.
    void setMessage(const QString &text);
    // The passphrase that unlocked; empty unless the dialog was accepted.
    QString passphrase() const;

    // Runs the dialog (with message above the field, unless empty) until the user gives a
    // passphrase verifier takes, put in passphrase (true), or quits.
    static bool ask(const Verifier &verifier, const QString &message, QString &passphrase);

private:
    void tryUnlock();

    Ui::UnlockDialog *ui;
    Verifier m_verifier;
    QString m_passphrase;
};

#endif // UNLOCKDIALOG_H
