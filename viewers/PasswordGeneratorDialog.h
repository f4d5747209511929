#ifndef PASSWORDGENERATORDIALOG_H
#define PASSWORDGENERATORDIALOG_H

#include "PasswordGenerator.h"
#include "WordList.h"

#include <QDialog>
#include <optional>

class ClipboardGuard;

namespace Ui {
class PasswordGeneratorDialog;
}

// Lets the user choose a length and character classes, or a number of words, and shows a
// fresh password for them with its strength. Every change of the options draws a new
// password; accepting hands the one shown to the caller, and "复制" puts it on the clipboard
// through the guard. The word list is read when words are first chosen. Closed otherwise
// (取消, the lock), it forgets the password at once.
class PasswordGeneratorDialog : public QDialog
{
    Q_OBJECT
public:
    // The guard must outlive the dialog.
    explicit PasswordGeneratorDialog(ClipboardGuard &clipboardGuard, QWidget *parent = nullptr,
                                     const QString &wordListPath = WordList::systemPath);
    ~PasswordGeneratorDialog() override;

    QString password() const;

public slots:
    void regenerate();
    void done(int result) override;

private:
    PasswordGenerator::Options chosenOptions() const;
    void showChosenKind();
    void drawCharacters();
    void drawWords();
    void offer(const QString &password, const QString &strengthOrProblem);

    Ui::PasswordGeneratorDialog *ui;
    QString m_wordListPath;
    std::optional<WordList> m_words;
};

#endif // PASSWORDGENERATORDIALOG_H
