#include "RowListWidget.h"

#include <QCursor>
#include <QPaintEvent>
#include <QPainter>

namespace {
// Where a collapsed entry keeps the height it is shown with.
const int shownHeightRole = Qt::UserRole + 1;
} // namespace

// Scrolled by pixels: scrolled by entries, the entries left out would each take a step.
RowListWidget::RowListWidget(QWidget *parent) : QListWidget(parent)
{
    setVerticalScrollMode(ScrollPerPixel);
}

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

void RowListWidget::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QListWidget::rowsInserted(parent, start, end);
    firstAdded = firstAdded < 0 ? start : qMin(firstAdded, start);
    lastAdded = qMax(lastAdded, end);
}

// Only the rows from the first in view to the last are looked at, and the rows shown before:
// looking up each row widget of thousands takes longer than a keystroke.
void RowListWidget::showRowsInView()
{
    const QRect view = viewport()->rect();
    QStyleOptionViewItem option = viewOptions();
    QList<QPointer<QWidget>> inView;
    for (int i = firstRowReaching(view.top()); i < count(); ++i) {
        QListWidgetItem *entry = item(i);
        option.rect = visualItemRect(entry);
        if (option.rect.top() > view.bottom())
            break;
        QWidget *row = option.rect.isValid() ? itemWidget(entry) : nullptr;
        if (!row)
            continue;
        itemDelegate()->updateEditorGeometry(row, option, indexFromItem(entry));
        row->show();
        inView.append(row);
    }
    hideRowsOutside(inView);
    shownRows = inView;
}

void RowListWidget::hideRowsOutside(const QList<QPointer<QWidget>> &inView)
{
    for (const QPointer<QWidget> &row : qAsConst(shownRows)) {
        if (row && !inView.contains(row))
            row->hide();
    }
    for (int i = qMax(0, firstAdded); i <= qMin(lastAdded, count() - 1); ++i) {
        QWidget *row = itemWidget(item(i));
        if (row && !inView.contains(row))
            row->hide();
    }
    firstAdded = lastAdded = -1;
}

void RowListWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    const QStyleOptionViewItem common = viewOptions();
    const QModelIndex hovered = viewport()->underMouse()
                                    ? indexAt(viewport()->mapFromGlobal(QCursor::pos()))
                                    : QModelIndex();
    for (int i = firstRowReaching(area.top()); i < count(); ++i) {
        const QModelIndex index = model()->index(i, 0);
        QStyleOptionViewItem option = common;
        option.rect = visualRect(index);
        if (option.rect.top() > area.bottom())
            break;
        if (!option.rect.isValid())
            continue;
        option.state.setFlag(QStyle::State_Selected, selectionModel()->isSelected(index));
        option.state.setFlag(QStyle::State_MouseOver, index == hovered);
        option.state.setFlag(QStyle::State_HasFocus, hasFocus() && index == currentIndex());
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
        itemDelegate()->paint(&painter, option, index);
    }
}

// Entries lie top to bottom in row order, those left out with no height among them.
int RowListWidget::firstRowReaching(int y) const
{
    int low = 0;
    int high = count();
    while (low < high) {
        const int middle = (low + high) / 2;
        const QRect rect = visualItemRect(item(middle));
        if (rect.top() + rect.height() <= y)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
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
