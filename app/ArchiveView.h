#ifndef ARCHIVEVIEW_H
#define ARCHIVEVIEW_H

#include "ArchiveRecord.h"

#include <QString>
#include <QWidget>
#include <memory>

class ArchivesListItem;
class ItemListView;
class ItemStore;
class VaultCatalogue;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace Ui {
class ArchiveView;
}

// The archive list beside the item list of the listed archive, with the search field above
// the items. It holds the one selection: the listed archive's record, file, name and store,
// which the commands read and change only together.
class ArchiveView : public QWidget
{
    Q_OBJECT
public:
    struct Selection
    {
        ArchiveRecordPtr record;
        // Kept also when the file has vanished, for the status bar to show the click's outcome.
        QString file;
        // As the archive was named when it was listed; renaming it changes only its row.
        QString name;
        // The listed archive's store, the catalogue's (VaultCatalogue::store), for the listing
        // and every command on its items; null until it is listed.
        std::shared_ptr<ItemStore> store;
    };

    explicit ArchiveView(QWidget *parent = nullptr);
    ~ArchiveView() override;

    QListWidget *archiveList() const;
    ItemListView *itemList() const;
    QLineEdit *searchField() const;
    QCheckBox *everywhereBox() const;
    // A further item list beside the archive's own, hidden.
    ItemListView *addItemView(const QString &name);

    // The catalogue the archive rows stand for and follow; set once, before the first listing.
    void setCatalogue(VaultCatalogue &catalogue);
    VaultCatalogue &catalogue() const;
    const Selection &selection() const;
    // Empties the item list with the selection.
    void setSelection(const Selection &selection);
    void clearSelection();
    // True when the selected archive's file exists; otherwise says so under title.
    bool archiveSelected(const QString &title);
    // Empties both lists, without a selection.
    void clear();
    // Empties the archive list only: the selected archive's items stay listed.
    void clearArchiveRows();

    void appendArchiveRow(const ArchiveRecordPtr &record);
    ArchivesListItem *archiveRow(QListWidgetItem *entry) const;
    ArchivesListItem *currentArchiveRow() const;
    void removeCurrentArchiveRow();
    // The archive list's entry for the archive file at path; null when it has none.
    QListWidgetItem *archiveEntryOf(const QString &path) const;
    // Reads the archive file's summary into its own row and catalogue record.
    void refreshArchiveRow(const QString &path);
    // The listed archive's row, not the list's current one: a right-click or an arrow key
    // moves the current row without listing its archive.
    void refreshListedArchive();
    // Reads the new item of the selected archive and lists it.
    void appendItemById(int itemId);

signals:
    void archiveClicked(QListWidgetItem *entry);
    // The selection or the rows of either list changed.
    void changed();
    void renameArchiveRequested();
    void deleteArchiveRequested();
    void compressArchiveRequested();
    void restoreArchiveRequested();
    void exportArchiveRequested();

private slots:
    // The rows give way to the catalogue's archives, each once. Events get through meanwhile:
    // a later reset (a lock's unlock, say) shows the archives itself, and this one stops. The
    // archive listed when the vault locked is listed again.
    void showArchives();
    void rememberListedArchive();

private:
    void keepRoomForWholeRows();
    ArchivesListItem *newArchiveRow(const ArchiveRecordPtr &record);
    ItemListView *createItemView(const QString &name);

    Ui::ArchiveView *ui;
    QListWidget *archives;
    ItemListView *items;
    Selection current;
    VaultCatalogue *vaultCatalogue = nullptr;
    int fillCount = 0; // fills of the archive list begun
    // The file of the archive listed when the vault locked, to list after the unlock.
    QString listedBeforeLock;
};

#endif // ARCHIVEVIEW_H
