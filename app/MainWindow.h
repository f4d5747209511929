#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QList>
#include <QMainWindow>
#include <QString>

class ArchiveView;
class ItemFinder;
class ItemListView;
class QAction;
class QLabel;
class QListWidgetItem;
class QMenu;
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
    void createMenus();
    // An entry of menu with an object name, by which it is found.
    QAction *addMenuAction(QMenu *menu, const QString &icon, const QString &text,
                           const QString &name, void (MainWindow::*command)());
    void connectItemView(ItemListView *view);
    void popMenuUnder(QToolButton *button);
    void enableSelectionActions();
    void startSyncHost();
    void runPairing();
    bool pairWithPhone();
    void reportSyncServerFailure();
    void openPairedVault();

    Ui::MainWindow *ui;
    ServerService *serverService;
    bool reopening;
    ArchiveView *archiveView;
    // The menu entries that act on the listed archive.
    QList<QAction *> selectionActions;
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
