#include "RowListWidget.h"

namespace {
// Where a collapsed entry keeps the height it is shown with.
const int shownHeightRole = Qt::UserRole + 1;
} // namespace

void RowListWidget::setEntryShown(QListWidgetItem *entry, bool shown)
{
    auto *list = qobject_cast<RowListWidget *>(entry->listWidget());
    if (!list) {
        entry->setHidden(!shown);
        return;
    }
    if (isEntryShown(entry) == shown)
        return;
    const QSize size = entry->sizeHint();
    if (!shown)
        entry->setData(shownHeightRole, size.height());
    entry->setSizeHint(QSize(size.width(), shown ? entry->data(shownHeightRole).toInt() : 0));
    list->scheduleDelayedItemsLayout();
}

bool RowListWidget::isEntryShown(const QListWidgetItem *entry)
{
    return entry->data(shownHeightRole).isNull() || entry->sizeHint().height() > 0;
}

void RowListWidget::updateEditorGeometries()
{
    // Row places come from the layout; one that is due runs first.
    executeDelayedItemsLayout();
    showRowsInView();
}

void RowListWidget::scrollContentsBy(int dx, int dy)
{
    QListWidget::scrollContentsBy(dx, dy);
    showRowsInView();
}

void RowListWidget::showRowsInView()
{
    const QRect view = viewport()->rect();
    QStyleOptionViewItem option = viewOptions();
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem *entry = item(i);
        QWidget *row = itemWidget(entry);
        if (!row)
            continue;
        option.rect = visualItemRect(entry);
        if (option.rect.isValid() && option.rect.intersects(view)) {
            itemDelegate()->updateEditorGeometry(row, option, indexFromItem(entry));
            row->show();
        } else {
            row->hide();
        }
    }
}

// The keys move between the entries shown: past entries left out, and where the move ends on
// one (the first entry, a page on), to the nearest shown entry.
QModelIndex RowListWidget::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex moved = QListWidget::moveCursor(cursorAction, modifiers);
    if (!moved.isValid() || isEntryShown(item(moved.row())))
        return moved;
    const int away = moved.row() < currentRow() ? -1 : 1;
    const QModelIndex beyond = shownFrom(moved.row(), away);
    if (beyond.isValid())
        return beyond;
    const QModelIndex back = shownFrom(moved.row(), -away);
    return back.isValid() ? back : currentIndex();
}

QModelIndex RowListWidget::shownFrom(int row, int step) const
{
    for (; row >= 0 && row < count(); row += step) {
        if (isEntryShown(item(row)))
            return model()->index(row, 0);
    }
    return QModelIndex();
}
