#ifndef VIEWERDIALOG_H
#define VIEWERDIALOG_H

#include <QDialog>

// A dialog that shows an item of an archive. When the vault locks it closes, unless it holds
// changes the user has not stored: then it only hides, keeping them in memory (never on disk),
// and shows again once the vault is unlocked, for the user to store or drop them.
class ViewerDialog : public QDialog
{
    Q_OBJECT
public:
    using QDialog::QDialog;

    void closeForLock();
    void showAfterUnlock();
    virtual bool hasChanges() const { return false; }

private:
    bool hiddenForLock = false;
};

#endif // VIEWERDIALOG_H
