#include "SecretLineEdit.h"

#include "ClipboardGuard.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

SecretLineEdit::SecretLineEdit(QWidget *parent) : QLineEdit(parent) {}

void SecretLineEdit::setClipboardGuard(ClipboardGuard &guard)
{
    clipboardGuard = &guard;
}

// As QLineEdit copies: the selected text, and nothing while the password is masked.
bool SecretLineEdit::canCopy() const
{
    return hasSelectedText() && echoMode() == QLineEdit::Normal;
}

void SecretLineEdit::copySecret()
{
    if (canCopy() && clipboardGuard)
        clipboardGuard->copySecret(selectedText());
}

void SecretLineEdit::cutSecret()
{
    if (!canCopy() || isReadOnly() || !clipboardGuard)
        return;
    copySecret();
    del();
}

void SecretLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySecret();
    } else if (event->matches(QKeySequence::Cut)) {
        cutSecret();
    } else {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
}

// The standard menu, its copy and cut entries turned to the guard. They are found by their
// connection, which QLineEdit makes by signature: their texts are translated and carry no
// object names.
void SecretLineEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction *action : menu->actions()) {
        if (disconnect(action, SIGNAL(triggered()), this, SLOT(copy())))
            connect(action, &QAction::triggered, this, &SecretLineEdit::copySecret);
        else if (disconnect(action, SIGNAL(triggered()), this, SLOT(cut())))
            connect(action, &QAction::triggered, this, &SecretLineEdit::cutSecret);
    }
    menu->popup(event->globalPos());
}

void SecretLineEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    dropFromSelection();
}

// Where the platform has a primary selection, QLineEdit has just put the selected text there.
void SecretLineEdit::dropFromSelection() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && canCopy() &&
        clipboard->text(QClipboard::Selection) == selectedText())
        clipboard->clear(QClipboard::Selection);
}
