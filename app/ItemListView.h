#ifndef ITEMLISTVIEW_H
#define ITEMLISTVIEW_H

#include <QListView>

class DescriptionFields;
class ItemModel;
class QSortFilterProxyModel;

// A list of items over its own ItemModel, filtered by name and a password entry's details,
// painted by ItemDelegate. It renames an item and reads a password entry's password and fields
// itself, in the item's own archive, hands the password, user name and code on for the
// clipboard guard and opens the address; opening and deleting, asked for by double click, a
// row's buttons, its context menu or the keyboard (Enter, Delete; F2 renames), are reported
// with the item's row in the model.
class ItemListView : public QListView
{
    Q_OBJECT
public:
    explicit ItemListView(QWidget *parent = nullptr);

    ItemModel *items() const;
    // Shows only the items whose names, or whose user names, addresses or notes for a password
    // entry, contain text, case aside; how many are shown.
    int filterByText(const QString &text);
    // The view's index of the model's row; invalid when the filter hides it.
    QModelIndex viewIndex(int row) const;
    // The model's row of the view's index; -1 for an invalid index.
    int itemRow(const QModelIndex &index) const;

signals:
    void openRequested(int row);
    void deleteRequested(int row);
    // For the clipboard guard: the password to put on the clipboard for a short while.
    void passwordCopyRequested(const QString &password);
    // The same for a user name or a two-step code, named for the guard's notice.
    void namedSecretCopyRequested(const QString &secret, const QString &name);

public slots:
    void renameItem(int row);
    // Password entries only: their password, to passwordCopyRequested; their user name and
    // current two-step code, to namedSecretCopyRequested; their web address, to the browser.
    void copyPassword(int row);
    void copyUsername(int row);
    void copyTwoStepCode(int row);
    void openAddress(int row);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showContextMenu(int row);
    QString storedContent(int row) const;
    DescriptionFields storedFields(int row) const;

    ItemModel *itemModel;
    QSortFilterProxyModel *textFilter;
};

#endif // ITEMLISTVIEW_H
