#ifndef LISTROWS_H
#define LISTROWS_H

#include <QList>
#include <QListWidget>

// The entries of the main window's lists: each carries a row widget, found again with a
// checked cast; an entry without one is ignored by every operation.
class ListRows
{
public:
    // Puts each row on a new entry, height pixels high, at the end of list; the new entries in
    // the same order. The entries are inserted at once: a visible list relays out all its rows
    // on every insertion, so adding them one by one would cost time in the square of the rows.
    static QList<QListWidgetItem *> appendRows(QListWidget *list, const QList<QWidget *> &rows,
                                               int height);
    // Detaches the row widget and deletes the entry with it.
    static void removeEntry(QListWidget *list, QListWidgetItem *entry);

    template <class Row> static Row *rowOf(const QListWidget *list, QListWidgetItem *entry)
    {
        return entry ? qobject_cast<Row *>(list->itemWidget(entry)) : nullptr;
    }
};

#endif // LISTROWS_H
