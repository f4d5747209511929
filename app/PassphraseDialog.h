#ifndef PASSPHRASEDIALOG_H
#define PASSPHRASEDIALOG_H

#include <QDialog>
#include <functional>

namespace Ui {
class PassphraseDialog;
}

// Asks for a new master passphrase twice, masked, with a strength estimate; when changing, it
// first asks for the current one. It never re-encrypts anything itself: its owner reads the
// passphrases once it is accepted. Checking the current passphrase derives its key, which
// takes about a second: it runs off the GUI thread while the dialog takes no input.
class PassphraseDialog : public QDialog
{
    Q_OBJECT
public:
    enum Mode
    {
        SetPassphrase,
        ChangePassphrase // both new fields left empty remove the passphrase
    };
    // Tells whether a text is the current passphrase; called on a thread of its own.
    using Verifier = std::function<bool(const QString &)>;

    // In ChangePassphrase mode "确定" is refused while the verifier turns the current
    // passphrase down; without a verifier any current passphrase is taken.
    explicit PassphraseDialog(Mode mode, Verifier verifier = Verifier(), QWidget *parent = nullptr);
    ~PassphraseDialog() override;

    QString currentPassphrase() const;
    // Empty in ChangePassphrase mode when the passphrase is to be removed.
    QString newPassphrase() const;

public slots:
    // Refused while the current passphrase is being checked.
    void reject() override;

private:
    void updateState();
    void showStrength();
    bool isComplete() const;
    void confirm();
    bool currentIsRight();

    Ui::PassphraseDialog *ui;
    Mode m_mode;
    Verifier m_verifier;
    bool m_working = false;
};

#endif // PASSPHRASEDIALOG_H
