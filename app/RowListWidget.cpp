#include "RowListWidget.h"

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
