#ifndef LISTROWS_H
#define LISTROWS_H

#include <QList>
#include <QListWidget>

// The entries of the archive list: each carries a row widget, found again with a checked cast;
// an entry without one is ignored by every operation.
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

    // The entries placed by appendRows name their row themselves: finding an archive's entry
    // looks at every row, and asking the list for each one's widget takes longer.
    template <class Row> static Row *rowOf(const QListWidget *list, QListWidgetItem *entry)
    {
        if (!entry)
            return nullptr;
        QObject *row = entry->data(rowRole).value<QObject *>();
        return qobject_cast<Row *>(row ? row : list->itemWidget(entry));
    }

private:
    static const int rowRole = Qt::UserRole;
};

#endif // LISTROWS_H
