#ifndef SECRETLINEEDIT_H
#define SECRETLINEEDIT_H

#include <QLineEdit>

class ClipboardGuard;

// A line edit that shows a password in the clear. Copying from it, with the keys or from its
// context menu, goes through the clipboard guard, so the password is marked and cleared again
// like one copied with a button; selecting it with the mouse leaves it out of the X11 primary
// selection, where every program could take it without the guard knowing. Without a guard
// nothing is copied or cut.
class SecretLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit SecretLineEdit(QWidget *parent = nullptr);

    // Set by the form's owner, as a form builds the field; the guard must outlive the field.
    void setClipboardGuard(ClipboardGuard &guard);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void copySecret();
    void cutSecret();
    bool canCopy() const;
    void dropFromSelection() const;

    ClipboardGuard *clipboardGuard = nullptr;
};

#endif // SECRETLINEEDIT_H
