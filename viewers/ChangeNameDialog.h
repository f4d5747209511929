#ifndef CHANGENAMEDIALOG_H
#define CHANGENAMEDIALOG_H

#include <QDialog>

namespace Ui {
class ChangeNameDialog;
}

// One-line name editor for renaming archives and items. It checks nothing: an empty name is
// accepted like any other, the caller decides.
class ChangeNameDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ChangeNameDialog(const QString &text, QWidget *parent = nullptr);
    ~ChangeNameDialog() override;

    QString text() const;

private:
    Ui::ChangeNameDialog *ui;
};

#endif // CHANGENAMEDIALOG_H
