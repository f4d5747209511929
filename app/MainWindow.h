#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QList>
#include <QMainWindow>
#include <QString>

class ArchiveView;
class ClipboardGuard;
class ExportFolder;
class ItemFinder;
class ItemListView;
class QAction;
class QLabel;
class QMenu;
class QToolButton;
class StatusNotice;
class VaultCatalogue;

namespace Ui {
class MainWindow;
}

// The program's single window: a shell of named actions (the tool bar, its menus and their
// shortcuts) around the open vault's view, which carries out the commands, and the status bar.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // The catalogue, the guard, which takes the passwords copied in the window, and the run's
    // export folder must outlive the window.
    MainWindow(VaultCatalogue &catalogue, ClipboardGuard &clipboardGuard, ExportFolder &exports,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    void updateStatusBar();
    // Offers "设置主密码" without a master passphrase, "更改主密码", "取消主密码" and "锁定"
    // with one.
    void showPassphraseActions(bool passphraseSet);
    // Offers the tray's settings, "关闭窗口时最小化到托盘" and "最小化时锁定", where the
    // desktop has a tray.
    void showTraySettings();

signals:
    // The user asks to pair with the phone again.
    void pairingRequested();
    void setPassphraseRequested();
    void changePassphraseRequested();
    void removePassphraseRequested();
    void lockRequested();

public slots:
    void showNotice(const QString &text, int timeout);
    // A sync run goes on (its comparison may be closed): done of its transfers have ended.
    void showSyncProgress(int done, int transfers);
    void hideSyncProgress();
    void popAddMenu();
    void popOptionMenu();
    void openHelpUrl();

private:
    void connectToolBarActions();
    void createMenus();
    // An entry of menu with an object name, by which it is found.
    template <class Receiver>
    QAction *addMenuAction(QMenu *menu, const QString &icon, const QString &text,
                           const QString &name, Receiver *receiver, void (Receiver::*command)());
    void addPassphraseActions(QMenu *menu);
    void addMovingInActions(QMenu *menu);
    void addTraySettings(QMenu *menu);
    void connectItemView(ItemListView *view);
    void popMenuUnder(QToolButton *button);
    void enableSelectionActions();

    Ui::MainWindow *ui;
    VaultCatalogue &catalogue;
    ClipboardGuard &clipboardGuard;
    ExportFolder &exports;
    ArchiveView *archiveView;
    // The menu entries that act on the listed archive.
    QList<QAction *> selectionActions;
    QAction *setPassphraseAction;
    QAction *changePassphraseAction;
    QAction *removePassphraseAction;
    QAction *lockAction;
    QList<QAction *> traySettings;
    QLabel *countLabel;
    QLabel *statusLabel;
    QLabel *syncLabel;
    // Passing notices, beside the two labels rather than over them.
    StatusNotice *noticeLabel;
    ItemFinder *finder;
};

#endif // MAINWINDOW_H
