/*
 * Builds the window around the archive view and wires its actions, lists and status bar to the
 * objects that do the work. The constructor creates the form, the labels and the menus first,
 * because the later connections use them. Commands reach the archive view directly or leave the
 * window as signals, while help and the tray settings go through Settings. In return, the view's
 * changed signal refreshes the status bar and the entries that need a listed archive. The
 * destructor takes these links down in a fixed order, so that lists being emptied do not call into
 * parts already gone.
 */
#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "ArchiveListView.h"
#include "ArchiveView.h"
#include "ClipboardGuard.h"
#include "ExportFolder.h"
#include "ItemDropTarget.h"
#include "ItemFinder.h"
#include "ItemListView.h"
#include "ItemModel.h"
#include "KindIcons.h"
#include "ProgramWideShortcut.h"
#include "Settings.h"
#include "StatusNotice.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"
#include "VaultScanBox.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QUrl>
#include <tuple>

MainWindow::MainWindow(VaultCatalogue &catalogue, ClipboardGuard &clipboardGuard,
                       ExportFolder &exports, QWidget *parent)
    : QMainWindow(parent), ui(new Ui::MainWindow), catalogue(catalogue),
      clipboardGuard(clipboardGuard), exports(exports)
{
    ui->setupUi(this);
    // The view is a widget of the form, so it exists only after setupUi.
    archiveView = ui->archiveView;
    // Closing deletes the window, so it must be created with new, and whoever keeps a pointer to
    // it must expect it to go.
    setAttribute(Qt::WA_DeleteOnClose);
    // Exports left by a run that ended before its shutdown hold decrypted items.
    exports.removeLeftovers();

    countLabel = new QLabel(QStringLiteral("文件夹0个"), this);
    countLabel->setObjectName(QStringLiteral("countLabel"));
    statusLabel = new QLabel(QStringLiteral("没有打开文件夹"), this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    // The archive's name, as the phone or a synced file gave it.
    statusLabel->setTextFormat(Qt::PlainText);
    noticeLabel = new StatusNotice(this);
    syncLabel = new QLabel(this);
    syncLabel->setObjectName(QStringLiteral("syncLabel"));
    syncLabel->hide();
    // The stretch factors divide the spare width 2:5:5:3; while syncLabel is hidden, the other
    // three share it.
    ui->statusBar->addWidget(countLabel, 2);
    ui->statusBar->addWidget(statusLabel, 5);
    ui->statusBar->addWidget(noticeLabel, 5);
    ui->statusBar->addWidget(syncLabel, 3);
    // Must come before enableSelectionActions, which goes through the entries collected here.
    createMenus();
    ui->statusBar->setStyleSheet(QStringLiteral("QStatusBar::item{border: 0px}"));

    archiveView->setCatalogue(catalogue, clipboardGuard, exports);
    connect(archiveView, &ArchiveView::changed, this, &MainWindow::updateStatusBar);
    connect(archiveView, &ArchiveView::changed, this, &MainWindow::enableSelectionActions);
    // Sets the state to start with; later changes arrive through the connection above.
    enableSelectionActions();
    connectToolBarActions();
    // No parent is passed here; the destructor deletes the finder itself, ahead of the lists it
    // follows.
    finder = new ItemFinder(*archiveView);
    // An empty message takes the notice down. With noticeLabel as the context, the connection ends
    // when the label is destroyed.
    connect(finder, &ItemFinder::matchesReported, noticeLabel, [this](const QString &message) {
        if (message.isEmpty())
            noticeLabel->clearMessage();
        else
            noticeLabel->showMessage(message);
    });
    connectItemView(archiveView->itemList());
    connectItemView(finder->resultList());
    // Drag and drop events of a scrolling view arrive at its viewport, so the target is set on
    // that and not on the list.
    connect(new ItemDropTarget(archiveView->itemList()->viewport()), &ItemDropTarget::filesDropped,
            archiveView, &ArchiveView::addDroppedFiles);
}

MainWindow::~MainWindow()
{
    // Clears what this run exported; removeLeftovers in the constructor covers a run that never
    // got this far.
    exports.removeExports();
    // The finder follows the lists' rows, which are emptied while the lists go.
    delete finder;
    // The view's lists are emptied while they go, after the status bar and the menus.
    archiveView->disconnect(this);
    // Frees only the struct of pointers. The widgets are children of the window and are destroyed
    // by the base class, after this body and the window's own members, which is why the view is
    // disconnected first.
    delete ui;
}

// What a row asks for is done on the item of the listed archive it stands for.
void MainWindow::connectItemView(ItemListView *view)
{
    // The lambda keeps the view because a row number alone is ambiguous: row 2 of the search
    // results and row 2 of the archive's list can be different items.
    connect(view, &ItemListView::openRequested, this,
            [this, view](int row) { archiveView->openFileItem(finder->rowInArchive(view, row)); });
    connect(view, &ItemListView::deleteRequested, this, [this, view](int row) {
        archiveView->deleteFileItem(finder->rowInArchive(view, row));
    });
    // Copying needs no row translation, so these signals go straight to the guard.
    connect(view, &ItemListView::passwordCopyRequested, &clipboardGuard,
            &ClipboardGuard::copySecret);
    connect(view, &ItemListView::namedSecretCopyRequested, &clipboardGuard,
            &ClipboardGuard::copyNamedSecret);
}

// The tool bar's buttons show the form's named actions, which also answer their shortcuts
// anywhere in the window.
void MainWindow::connectToolBarActions()
{
    const QList<std::pair<QToolButton *, QAction *>> buttons = {
        {ui->tbSync, ui->actionSync},
        {ui->tbAddArchive, ui->actionNewArchive},
        {ui->tbRename, ui->actionRenameArchive},
        {ui->tbAddFile, ui->actionAddMenu},
        {ui->tbOptions, ui->actionToolsMenu}};
    for (const auto &[button, action] : buttons) {
        // The button takes its text, icon and enabled state from the default action and triggers
        // it when clicked, so only the actions are connected below.
        button->setDefaultAction(action);
        addAction(action);
    }
    connect(ui->actionSync, &QAction::triggered, this, &MainWindow::pairingRequested);
    connect(ui->actionNewArchive, &QAction::triggered, archiveView, &ArchiveView::addNewArchive);
    connect(ui->actionRenameArchive, &QAction::triggered, archiveView, &ArchiveView::renameArchive);
    connect(ui->actionAddMenu, &QAction::triggered, this, &MainWindow::popAddMenu);
    connect(ui->actionToolsMenu, &QAction::triggered, this, &MainWindow::popOptionMenu);
}

// Receiver is deduced from both the object and the command, so the two must name the same class. A
// signal of the window also fits as the command: choosing the entry then emits it. Being defined
// here, the template can be used only in this source file.
template <class Receiver>
QAction *MainWindow::addMenuAction(QMenu *menu, const QString &icon, const QString &text,
                                   const QString &name, Receiver *receiver,
                                   void (Receiver::*command)())
{
    QAction *action = menu->addAction(QIcon(icon), text, receiver, command);
    action->setObjectName(name);
    return action;
}

void MainWindow::enableSelectionActions()
{
    // A null record means that no archive is listed; the entries then stay visible but greyed out.
    const bool listed = !archiveView->selection().record.isNull();
    for (QAction *action : qAsConst(selectionActions))
        action->setEnabled(listed);
}

void MainWindow::createMenus()
{
    auto *addMenu = new QMenu(this);
    // Each call also appends its entry to the menu, so the menu's order is the order in which the
    // operands of << are evaluated: left to right since C++17, the password entry before the text
    // entry.
    selectionActions << addMenuAction(addMenu, KindIcons::fileKindIcon(ItemKind::PasswordEntry),
                                      QStringLiteral("添加密码"),
                                      QStringLiteral("actionNewPassword"), archiveView,
                                      &ArchiveView::addNewPass)
                     << addMenuAction(addMenu, KindIcons::fileKindIcon(ItemKind::PlainText),
                                      QStringLiteral("添加文本"), QStringLiteral("actionNewText"),
                                      archiveView, &ArchiveView::addNewText);
    addMenu->addSeparator();
    selectionActions << addMenuAction(addMenu, KindIcons::fileKindIcon(ItemKind::Image),
                                      QStringLiteral("添加图片"), QStringLiteral("actionAddImage"),
                                      archiveView, &ArchiveView::addImageFile)
                     << addMenuAction(addMenu, KindIcons::fileKindIcon(ItemKind::OtherFile),
                                      QStringLiteral("添加文件"), QStringLiteral("actionAddFile"),
                                      archiveView, &ArchiveView::addOtherFile);
    // popMenuUnder fetches the menu from the button, so both menus must be set before a button can
    // be used.
    ui->tbAddFile->setMenu(addMenu);

    auto *toolsMenu = new QMenu(this);
    addMenuAction(toolsMenu, QStringLiteral(":/image/help.png"), QStringLiteral("帮助"),
                  QStringLiteral("actionHelp"), this, &MainWindow::openHelpUrl);
    toolsMenu->addSeparator();
    selectionActions << addMenuAction(
        toolsMenu, QStringLiteral(":/image/compress.png"), QStringLiteral("压缩文件夹"),
        QStringLiteral("actionCompressArchive"), archiveView, &ArchiveView::compressArchive);
    toolsMenu->addSeparator();
    selectionActions << addMenuAction(
        toolsMenu, QStringLiteral(":/image/delete.png"), QStringLiteral("删除文件夹"),
        QStringLiteral("actionDeleteArchive"), archiveView, &ArchiveView::deleteArchive);
    toolsMenu->addSeparator();
    addMovingInActions(toolsMenu);
    toolsMenu->addSeparator();
    addPassphraseActions(toolsMenu);
    addTraySettings(toolsMenu);
    ui->tbOptions->setMenu(toolsMenu);
}

void MainWindow::addMovingInActions(QMenu *menu)
{
    // Neither entry joins selectionActions, so both stay enabled when no archive is listed.
    addMenuAction(menu, QStringLiteral(":/image/add.png"), QStringLiteral("导入密码…"),
                  QStringLiteral("importPasswordsAction"), archiveView,
                  &ArchiveView::importPasswords);
    addMenuAction(menu, QStringLiteral(":/image/check.png"), QStringLiteral("密码体检"),
                  QStringLiteral("checkupAction"), archiveView, &ArchiveView::checkPasswords);
}

void MainWindow::addPassphraseActions(QMenu *menu)
{
    // These four are kept in members because showPassphraseActions switches them later. Their
    // commands are signals, so the window itself changes no passphrase.
    setPassphraseAction = addMenuAction(
        menu, QStringLiteral(":/image/password.png"), QStringLiteral("设置主密码"),
        QStringLiteral("actionSetPassphrase"), this, &MainWindow::setPassphraseRequested);
    changePassphraseAction = addMenuAction(
        menu, QStringLiteral(":/image/password.png"), QStringLiteral("更改主密码"),
        QStringLiteral("actionChangePassphrase"), this, &MainWindow::changePassphraseRequested);
    removePassphraseAction = addMenuAction(
        menu, QStringLiteral(":/image/password.png"), QStringLiteral("取消主密码"),
        QStringLiteral("actionRemovePassphrase"), this, &MainWindow::removePassphraseRequested);
    lockAction = addMenuAction(menu, QStringLiteral(":/image/lock.png"), QStringLiteral("锁定"),
                               QStringLiteral("actionLock"), this, &MainWindow::lockRequested);
    lockAction->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_L));
    // A user wants to lock from the window in front, a viewer or a message as well.
    new ProgramWideShortcut(lockAction);
    // Comes last, as it uses all four pointers set above.
    showPassphraseActions(Settings::masterPassphraseSet());
}

// Checked as the settings are; each change is stored at once. Hidden, with their separator,
// until a tray is known.
void MainWindow::addTraySettings(QMenu *menu)
{
    QAction *separator = menu->addSeparator();
    separator->setVisible(false);
    traySettings << separator;
    // Each row holds the text, the object name, the value stored now and the function that stores
    // a new one.
    const QList<std::tuple<QString, QString, bool, void (*)(bool)>> settings = {
        {QStringLiteral("关闭窗口时最小化到托盘"), QStringLiteral("actionCloseToTray"),
         Settings::closeToTray(), &Settings::setCloseToTray},
        {QStringLiteral("最小化时锁定"), QStringLiteral("actionLockOnMinimize"),
         Settings::lockOnMinimize(), &Settings::setLockOnMinimize}};
    for (const auto &[text, name, on, store] : settings) {
        QAction *action = menu->addAction(text);
        action->setObjectName(name);
        action->setCheckable(true);
        action->setChecked(on);
        action->setVisible(false);
        // Connected after setChecked, so that showing the stored value does not store it again.
        connect(action, &QAction::toggled, this, store);
        traySettings << action;
    }
}

void MainWindow::showTraySettings()
{
    for (QAction *action : qAsConst(traySettings))
        action->setVisible(true);
}

void MainWindow::showPassphraseActions(bool passphraseSet)
{
    setPassphraseAction->setVisible(!passphraseSet);
    changePassphraseAction->setVisible(passphraseSet);
    removePassphraseAction->setVisible(passphraseSet);
    lockAction->setVisible(passphraseSet);
    // Qt does not fire the shortcut of a disabled action, so Ctrl+L goes on and off together with
    // the entry.
    lockAction->setEnabled(passphraseSet);
}

void MainWindow::showNotice(const QString &text, int timeout)
{
    noticeLabel->showMessage(text, timeout);
}

void MainWindow::showSyncProgress(int done, int transfers)
{
    // With 2 of 5 transfers ended the label reads 2/5; it stays until hideSyncProgress.
    syncLabel->setText(QStringLiteral("正在与手机端同步：%1/%2").arg(done).arg(transfers));
    syncLabel->show();
}

void MainWindow::hideSyncProgress()
{
    syncLabel->hide();
    syncLabel->clear();
}

void MainWindow::updateStatusBar()
{
    const ArchiveView::Selection &selection = archiveView->selection();
    if (selection.file.isEmpty()) {
        statusLabel->setText(QStringLiteral("没有打开文件夹"));
    } else {
        // Both values go in through one arg call. With two chained calls, an archive named "a%2b"
        // holding 7 items would have its own %2 replaced and show as "a7b".
        statusLabel->setText(
            QStringLiteral("[%1]包含文件%2个")
                .arg(selection.name,
                     QString::number(archiveView->itemList()->items()->rowCount())));
    }
    // The number of archives is shown whether or not one is selected.
    countLabel->setText(
        QStringLiteral("共有文件夹%1个").arg(archiveView->archiveList()->model()->rowCount()));
}

void MainWindow::openHelpUrl()
{
    // Tolerant parsing encodes stray characters, such as a space, instead of rejecting the
    // address.
    QDesktopServices::openUrl(QUrl(Settings::helpUrl(), QUrl::TolerantMode));
}

void MainWindow::popAddMenu()
{
    popMenuUnder(ui->tbAddFile);
}

void MainWindow::popOptionMenu()
{
    popMenuUnder(ui->tbOptions);
}

// The button's position inside the tool bar frame is taken as a window position.
void MainWindow::popMenuUnder(QToolButton *button)
{
    // A button at (200, 4) that is 30 high gives (203, 37), which mapToGlobal turns into a screen
    // position.
    const QPoint below(button->pos().x() + 3, button->pos().y() + button->height() + 3);
    // exec runs an event loop of its own and returns once the menu has closed.
    button->menu()->exec(mapToGlobal(below));
}
