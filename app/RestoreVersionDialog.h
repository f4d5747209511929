#ifndef RESTOREVERSIONDIALOG_H
#define RESTOREVERSIONDIALOG_H

#include <QDialog>

namespace Ui {
class RestoreVersionDialog;
}

// Lists the kept versions of an archive, one row each, and lets the user choose the one to
// put back. A version that cannot be read is shown but cannot be chosen.
class RestoreVersionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RestoreVersionDialog(QWidget *parent = nullptr);
    ~RestoreVersionDialog() override;

    // Rows keep the order they are added in; the first readable one starts chosen.
    void addVersion(const QString &text, bool readable);
    // The row of the chosen version; -1 when none is chosen.
    int chosenRow() const;

private:
    void updateButton();

    Ui::RestoreVersionDialog *ui;
};

#endif // RESTOREVERSIONDIALOG_H
