#ifndef WAITINGDIALOG_H
#define WAITINGDIALOG_H

#include <QDialog>

class QKeyEvent;

namespace Ui {
class WaitingDialog;
}

// Modeless box with an animation, shown while long work runs on the GUI thread.
// It has no close button: its owner closes it when the work ends.
class WaitingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit WaitingDialog(QWidget *parent = nullptr);
    ~WaitingDialog() override;

    void setTitle(const QString &text);
    void setText(const QString &text);
    QString text() const;

protected:
    // Escape would hide the box while its owner's work still runs.
    void keyPressEvent(QKeyEvent *event) override;

private:
    Ui::WaitingDialog *ui;
};

#endif // WAITINGDIALOG_H
