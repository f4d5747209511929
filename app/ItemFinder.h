#ifndef ITEMFINDER_H
#define ITEMFINDER_H

#include <QList>
#include <QObject>
#include <QString>

class ArchiveRecord;
class MainWindow;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class SingleFileListItem;

// Finding items by name with the search field above the item list. The selected archive's
// rows are filtered in place by leaving them out of the list's layout (RowListWidget), so
// typing never reads the archive again. With
// "在所有文件夹中搜索" a second list of the items of every archive, each naming its archive,
// takes the item list's place; it is read once when the choice is made and then filtered
// the same way.
class ItemFinder : public QObject
{
    Q_OBJECT
public:
    explicit ItemFinder(MainWindow &window);

    // After rows were added to or removed from the item list: it is shown again if the
    // results of every archive were shown, and filtered.
    void itemRowsChanged();
    // After an item was added to the selected archive: the results of every archive, when
    // shown, are read again and stay shown, so that they hold it.
    void itemAdded();
    // An entry of the results of every archive stands for an item of another archive: that
    // archive is selected and listed as a click would, and the item's entry there returned
    // (null when the item is gone). Entries of the item list are returned as they are.
    QListWidgetItem *entryInArchive(QListWidgetItem *entry);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void focusField();
    void filter();
    void searchEverywhere(bool on);
    void showArchiveItems();
    void listEverywhere();
    QList<SingleFileListItem *> rowsOfArchive(const ArchiveRecord &archive, const QString &key);
    bool showsResults() const;
    // Shows or hides the entries of list by the search text; how many are shown.
    int filterEntries(QListWidget *list) const;
    void reportMatches(int shown);

    MainWindow &window;
    QLineEdit *field;
    QCheckBox *everywhere;
    QListWidget *results;
};

#endif // ITEMFINDER_H
