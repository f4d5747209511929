#ifndef ARCHIVEVIEW_H
#define ARCHIVEVIEW_H

#include "ArchiveRecord.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <memory>

class ArchiveListView;
class ArchiveModel;
class ClipboardGuard;
class ExportFolder;
class ItemListView;
class ItemModel;
class ItemStore;
class VaultCatalogue;
class QAbstractItemModel;
class QCheckBox;
class QLineEdit;
class QModelIndex;

namespace Ui {
class ArchiveView;
}

// The open vault: the archive list beside the item list of the listed archive, with the search
// field above the items, and the commands on both. It holds the one selection: the listed
// archive's record, file, name and store, which the commands read and change only together.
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

    ArchiveListView *archiveList() const;
    ItemListView *itemList() const;
    QLineEdit *searchField() const;
    QCheckBox *everywhereBox() const;
    // A further item list beside the archive's own, hidden.
    ItemListView *addItemView(const QString &name);

    // The catalogue the archive rows stand for and follow, the guard that takes the passwords
    // copied here and the run's export folder; set once, before the first listing. They must
    // outlive the view.
    void setCatalogue(VaultCatalogue &catalogue, ClipboardGuard &clipboardGuard,
                      ExportFolder &exports);
    VaultCatalogue &catalogue() const;
    const Selection &selection() const;
    // Empties the item list with the selection.
    void setSelection(const Selection &selection);
    void clearSelection();
    // True when the selected archive's file exists; otherwise says so under title.
    bool archiveSelected(const QString &title);
    // The file name of the listed archive; empty when none is.
    QString listedFile() const;
    // The catalogue's record of the archive fileName when its file is there; otherwise says so
    // under title, and null.
    ArchiveRecordPtr archiveToActOn(const QString &fileName, const QString &title);
    // Empties both lists, without a selection.
    void clear();

    // The archive of the list's current row; null when there is none.
    ArchiveRecordPtr currentArchive() const;
    // Makes the archive's row the current one and lists its items; false when it has no row.
    bool listArchive(const QString &fileName);
    // Sets the selection as far as the current row's archive allows and lists its items.
    void listCurrentArchive();

public slots:
    void archiveListItemClicked(const QModelIndex &index);
    // Rows of the item list's model.
    void openFileItem(int row);
    void deleteFileItem(int row);
    void addOtherFile();
    void addImageFile();
    void addNewPass();
    void addNewText();
    void addDroppedFiles(const QStringList &paths);
    void addNewArchive();
    // The tool bar's and menus' commands on an archive act on the listed one, not on the
    // list's current row: a right-click or an arrow key moves the current row without listing
    // its archive.
    void renameArchive();
    void deleteArchive();
    void compressArchive();
    void restoreArchiveVersion();
    void exportArchivePasswords();
    void importPasswords();
    void checkPasswords();

signals:
    // The user chose an archive in the list, which is listed.
    void archiveClicked();
    // The selection or the rows of either list changed.
    void changed();

private slots:
    // The rows give way to the catalogue's archives, each once. The archive listed before, or
    // when the catalogue let go of its key, is listed again.
    void showArchives();
    void rememberListedArchive();

private:
    void connectRowCommands();
    ItemListView *createItemView(const QString &name);
    // The model's rows follow the catalogue's announcements of items.
    void followItems(ItemModel &model);
    void followChanges(QAbstractItemModel *model);
    ArchiveModel *archives() const;

    Ui::ArchiveView *ui;
    ArchiveListView *archiveView;
    ItemListView *items;
    QVector<ItemListView *> itemViews;
    Selection current;
    VaultCatalogue *vaultCatalogue = nullptr;
    ClipboardGuard *clipboardGuard = nullptr;
    ExportFolder *exports = nullptr;
    // The file of the archive listed when the catalogue let go of its key (a lock, a new
    // passphrase), to list again once the archives are back.
    QString listedBeforeKeyChange;
};

#endif // ARCHIVEVIEW_H
