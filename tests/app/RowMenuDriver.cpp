#include "RowMenuDriver.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace RowMenuDriver {

namespace {
QImage picture(const QIcon &icon)
{
    return icon.isNull() ? QImage() : icon.pixmap(16, 16).toImage();
}

void readMenu(QMenu *menu, Shown &shown)
{
    for (QAction *action : menu->actions()) {
        shown.entries.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        shown.icons.append(picture(action->icon()));
    }
    shown.atCursor = menu->geometry().contains(QCursor::pos());
}

QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}
} // namespace

QImage iconPicture(const QString &resource)
{
    return resource.isEmpty() ? QImage() : picture(QIcon(resource));
}

namespace {
// Answers the menu that request opens.
Shown answer(QWidget *row, const QString &text, const std::function<void()> &request)
{
    Shown shown;
    QTimer::singleShot(0, row, [&shown, text] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        readMenu(menu, shown);
        QAction *action = actionNamed(menu, text);
        if (action)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        if (menu->isVisible())
            menu->close();
    });
    // Never leave a test waiting on a menu that the first look did not find.
    QTimer::singleShot(5000, row, [] {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
    request();
    return shown;
}
} // namespace

Shown open(QWidget *row, const QString &text)
{
    // The keyboard's menu key sends a position of its own; the menu still opens at the mouse.
    return answer(row, text, [row] { emit row->customContextMenuRequested(QPoint(1, 1)); });
}

Shown openAt(QWidget *area, const QPoint &pos, QContextMenuEvent::Reason reason,
             const QString &text)
{
    return answer(area, text, [area, pos, reason] {
        QContextMenuEvent event(reason, pos, area->mapToGlobal(pos));
        QApplication::sendEvent(area, &event);
    });
}

} // namespace RowMenuDriver
