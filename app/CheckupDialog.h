#ifndef CHECKUPDIALOG_H
#define CHECKUPDIALOG_H

#include "PasswordCheckup.h"

#include <QDialog>

class ArchiveView;
class ClipboardGuard;

namespace Ui {
class CheckupDialog;
}

// "密码体检": the weak, reused, old and empty passwords of every archive, each with its archive,
// title and reasons, under a summary. A double click opens the entry in its editor, and the
// list is made again after a change. What it found is forgotten when it closes, a close by
// the lock included.
class CheckupDialog : public QDialog
{
    Q_OBJECT
public:
    // The guard must outlive the dialog.
    CheckupDialog(ArchiveView &view, ClipboardGuard &clipboardGuard, QWidget *parent = nullptr);
    ~CheckupDialog() override;

    // Runs the check-up again; false when it was stopped (the vault locked meanwhile).
    bool refresh();
    void openFinding(int row);
    void done(int result) override;

private:
    void showFindings();

    Ui::CheckupDialog *ui;
    ArchiveView &view;
    ClipboardGuard &clipboardGuard;
    PasswordCheckup checkup;
};

#endif // CHECKUPDIALOG_H
