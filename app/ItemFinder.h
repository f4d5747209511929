#ifndef ITEMFINDER_H
#define ITEMFINDER_H

#include <QList>
#include <QObject>
#include <QString>

class ArchiveView;
class ItemListView;
class QCheckBox;
class QLineEdit;

// Finding items by name, and password entries also by user name, address and notes, with the
// search field above the item list. The selected archive's rows are filtered in place by the
// list's filter, so typing never reads the archive again. With "在所有文件夹中搜索" a second list
// of the items of every archive, each naming its archive, takes the item list's place; it is read
// once when the choice is made, then follows the catalogue's announcements of items, and is
// filtered the same way.
class ItemFinder : public QObject
{
    Q_OBJECT
public:
    explicit ItemFinder(ArchiveView &view);

    // The list of the results of every archive.
    ItemListView *resultList() const;

    // After rows were removed from the item list, or it was listed anew: it is shown again if
    // the results of every archive were shown, and filtered.
    void itemRowsChanged();
    // After rows came, went or changed in the shown list: filtered again.
    void refilter();
    // A row of the results of every archive stands for an item of another archive: that
    // archive is selected and listed as a click would, and the item's row there returned
    // (-1 when the item is gone). Rows of the item list are returned as they are.
    int rowInArchive(const ItemListView *list, int row);

signals:
    // What the search found, for the status bar; an empty text when there is nothing to say.
    void matchesReported(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void focusField();
    void filter();
    void searchEverywhere(bool on);
    void showArchiveItems();
    void listEverywhere();
    bool showsResults() const;
    void reportMatches(int shown);

    ArchiveView &view;
    QLineEdit *field;
    QCheckBox *everywhere;
    ItemListView *results;
};

#endif // ITEMFINDER_H
