#ifndef UNLOCKDIALOG_H
#define UNLOCKDIALOG_H

#include <QDialog>
#include <functional>

namespace Ui {
class UnlockDialog;
}

// Asks for the master passphrase before anything of the vault is opened. A wrong passphrase
// keeps the dialog open for another try, as often as the user likes; "退出" and the title
// bar's button reject it, after asking while changes made before a lock wait for the unlock.
// Esc does nothing: a reflex key must not end the program, and with it those changes.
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
    // Whether quitting would lose changes that wait for the unlock.
    void setChangesWaiting(bool waiting);
    // The passphrase that unlocked; empty unless the dialog was accepted.
    QString passphrase() const;

    // Runs the dialog (with message above the field, unless empty) until the user gives a
    // passphrase verifier takes, put in passphrase (true), or quits.
    static bool ask(const Verifier &verifier, const QString &message, QString &passphrase,
                    bool changesWaiting = false);

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void tryUnlock();

    Ui::UnlockDialog *ui;
    Verifier m_verifier;
    QString m_passphrase;
    bool m_changesWaiting = false;
};

#endif // UNLOCKDIALOG_H
