#ifndef PASSPHRASEDIALOG_H
#define PASSPHRASEDIALOG_H

#include "WordList.h"

#include <QDialog>
#include <functional>
#include <optional>

class PasswordStrength;
class QLineEdit;

namespace Ui {
class PassphraseDialog;
}

// Asks for a new master passphrase twice, masked, with a strength estimate and the warning
// that a forgotten one cannot be recovered; a weak one is taken only when the user confirms it.
// When changing it first asks for the current one, and when removing only for that. It never
// re-encrypts anything itself: its owner reads the passphrases once it is accepted; closed
// otherwise (取消, the lock), it forgets them at once. Checking
// the current passphrase derives its key, which takes about a second: it runs off the GUI
// thread while the dialog takes no input. "生成词组密码" fills both new fields with words drawn
// from the word list and shows them, so that the user can write them down.
class PassphraseDialog : public QDialog
{
    Q_OBJECT
public:
    enum Mode
    {
        SetPassphrase,
        ChangePassphrase, // new fields left empty are refused: removing is a mode of its own
        RemovePassphrase
    };
    // Tells whether a text is the current passphrase; called on a thread of its own.
    using Verifier = std::function<bool(const QString &)>;

    // When changing or removing, "确定" is refused while the verifier turns the current
    // passphrase down; without a verifier any current passphrase is taken.
    explicit PassphraseDialog(Mode mode, Verifier verifier = Verifier(), QWidget *parent = nullptr,
                              const QString &wordListPath = WordList::systemPath);
    ~PassphraseDialog() override;

    QString currentPassphrase() const;
    // Empty when removing.
    QString newPassphrase() const;

public slots:
    // Refused while the current passphrase is being checked.
    void reject() override;
    void done(int result) override;

private:
    void showFieldsOfMode();
    void updateState();
    void showStrength();
    PasswordStrength strength() const;
    void drawWords();
    bool isComplete() const;
    void confirm();
    bool currentIsRight();
    bool newPassphraseTaken();
    void refuse(const QString &why, QLineEdit *field);

    Ui::PassphraseDialog *ui;
    Mode m_mode;
    Verifier m_verifier;
    bool m_working = false;
    QString m_wordListPath;
    std::optional<WordList> m_words;
    // The passphrase of words last drawn, and what it is worth; it is rated so while the
    // new field holds it unchanged.
    QString m_drawn;
    double m_drawnBits = 0;
};

#endif // PASSPHRASEDIALOG_H
