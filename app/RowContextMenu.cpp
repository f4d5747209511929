#include "RowContextMenu.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QWidget>

void RowContextMenu::exec(QWidget *row, const QVector<Entry> &entries)
{
    QMenu menu(row);
    QList<QAction *> actions;
    for (const Entry &entry : entries) {
        if (entry.text.isEmpty()) {
            menu.addSeparator();
            continue;
        }
        auto *action =
            new QAction(entry.icon.isEmpty() ? QIcon() : QIcon(entry.icon), entry.text, row);
        // Queued: the chosen command may delete the row, which must not happen while the
        // menu, a child of the row, is still running its event loop.
        QObject::connect(action, &QAction::triggered, row, entry.onTriggered, Qt::QueuedConnection);
        menu.addAction(action);
        actions.append(action);
    }
    // The cursor, not the requested position: a keyboard request opens at the mouse too.
    menu.exec(QCursor::pos());
    qDeleteAll(actions);
}
