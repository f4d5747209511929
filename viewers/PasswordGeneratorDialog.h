#ifndef PASSWORDGENERATORDIALOG_H
#define PASSWORDGENERATORDIALOG_H

#include "PasswordGenerator.h"

#include <QDialog>

class ClipboardGuard;

namespace Ui {
class PasswordGeneratorDialog;
}

// Lets the user choose a length and character classes and shows a fresh password for them,
// with its strength in bits. Every change of the options draws a new password; accepting
// hands the one shown to the caller, and "复制" puts it on the clipboard through the guard.
// Closed otherwise (取消, the lock), it forgets the password at once.
class PasswordGeneratorDialog : public QDialog
{
    Q_OBJECT
public:
    // The guard must outlive the dialog.
    explicit PasswordGeneratorDialog(ClipboardGuard &clipboardGuard, QWidget *parent = nullptr);
    ~PasswordGeneratorDialog() override;

    QString password() const;

public slots:
    void regenerate();
    void done(int result) override;

private:
    PasswordGenerator::Options chosenOptions() const;

    Ui::PasswordGeneratorDialog *ui;
};

#endif // PASSWORDGENERATORDIALOG_H
