/*
 * Adds and removes list entries that carry a widget, keeping the pointer stored in each entry in
 * step with the widget the list shows for it.
 */
#include "ListRows.h"

QList<QListWidgetItem *> ListRows::appendRows(QListWidget *list, const QList<QWidget *> &rows,
                                              int height)
{
    // Read before the insertion: with 3 entries present, 2 new rows become items 3 and 4.
    const int first = list->count();
    list->model()->insertRows(first, rows.size());
    QList<QListWidgetItem *> entries;
    for (int i = 0; i < rows.size(); ++i) {
        QListWidgetItem *entry = list->item(first + i);
        // Qt ignores a size hint without a width, and a new entry reports none.
        entry->setSizeHint(QSize(qMax(0, entry->sizeHint().width()), height));
        entry->setData(rowRole, QVariant::fromValue<QObject *>(rows.at(i)));
        list->setItemWidget(entry, rows.at(i));
        entries.append(entry);
    }
    return entries;
}

void ListRows::removeEntry(QListWidget *list, QListWidgetItem *entry)
{
    entry->setData(rowRole, QVariant());
    list->setItemWidget(entry, nullptr);
    delete entry;
}
