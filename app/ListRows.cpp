#include "ListRows.h"

QListWidgetItem *ListRows::appendRow(QListWidget *list, QWidget *row, int height)
{
    auto *entry = new QListWidgetItem(list);
    // Qt ignores a size hint without a width, and a new entry reports none.
    entry->setSizeHint(QSize(qMax(0, entry->sizeHint().width()), height));
    list->setItemWidget(entry, row);
    return entry;
}

void ListRows::removeEntry(QListWidget *list, QListWidgetItem *entry)
{
    list->setItemWidget(entry, nullptr);
    delete entry;
}
