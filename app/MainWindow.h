#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "ArchiveRecord.h"

#include <QMainWindow>
#include <QString>

class ArchivesListItem;
class ItemFinder;
class ItemListView;
class QLabel;
class QLayout;
class QListWidget;
class QListWidgetItem;
class QToolButton;
class ServerService;
class StatusNotice;

namespace Ui {
class MainWindow;
}

// The program's single window: the tool bar, the archive list on the left, the item list of
// the selected archive on the right and the status bar. It stays hidden until a phone has
// paired; the sync server runs from its construction to its destruction.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    void fillArchiveList(bool rescan);
    void updateStatusBar();

signals:
    void phoneConnect();

public slots:
    void recievePhoneDataListFinish();
    void showQRCode();
    void reOpenShowQRCode();
    void archiveListItemClicked(QListWidgetItem *item);
    // Rows of the item list's model.
    void openFileItem(int row);
    void updateArchiveInfo();
    void deleteFileItem(int row);
    void popAddMenu();
    void popOptionMenu();
    void addOtherFile();
    void addImageFile();
    void addNewPass();
    void addNewText();
    void addNewArchive();
    void renameArchive();
    void deleteArchive();
    void compressArchive();
    void restoreArchiveVersion();
    void openHelpUrl();

private:
    // The command bodies work on the selection and the two lists.
    friend class ArchiveCommands;
    friend class ItemCommands;
    friend class ItemFinder;

    void createMenus();
    QListWidget *createArchiveList();
    ItemListView *createItemView(const QString &name);
    void popMenuUnder(QToolButton *button);
    void appendArchiveRow(const ArchiveRecordPtr &record);
    void connectArchiveRow(ArchivesListItem *row);
    void appendItemById(int itemId);
    // The archive list's entry for the archive file at path; null when it has none.
    QListWidgetItem *archiveEntryOf(const QString &path) const;
    // Reads the archive file's summary into its own row and catalogue record.
    void refreshArchiveRow(const QString &path, const QString &key);
    // True when the selected archive's file exists; otherwise says so under title.
    bool archiveSelected(const QString &title);
    void startSyncHost();
    void runPairing();
    bool pairWithPhone();
    void reportSyncServerFailure();
    void openPairedVault();

    Ui::MainWindow *ui;
    ServerService *serverService;
    bool reopening;
    QListWidget *archiveList;
    ItemListView *itemList;
    QString currentFile;
    QString currentKey;
    QString currentArchiveName;
    QLabel *countLabel;
    QLabel *statusLabel;
    // Passing notices, beside the two labels rather than over them.
    StatusNotice *noticeLabel;
    ItemFinder *finder;
    // Why the sync server did not start; empty while it runs.
    QString syncServerFailure;
    bool pairingDialogOpen = false;
};

#endif // MAINWINDOW_H
