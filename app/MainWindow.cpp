#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "ArchiveCommands.h"
#include "ArchivesListItem.h"
#include "CommonUtils.h"
#include "ExportFolder.h"
#include "ItemCommands.h"
#include "ItemDropTarget.h"
#include "ItemFinder.h"
#include "ListRows.h"
#include "RowListWidget.h"
#include "RowWidgetDelegate.h"
#include "Settings.h"
#include "SingleFileListItem.h"
#include "StatusNotice.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QUrl>

namespace {
const int archiveRowHeight = 90;
const int itemRowHeight = 70;
const char *const listStyle =
    "QListWidget::Item:hover{background:lightblue; }"
    "QListWidget::item:selected{background:skyblue; color:red; }"
    "QListWidget::item:selected:!active{border-width:0px; background:lightgray; }";
} // namespace

MainWindow::MainWindow(VaultCatalogue &catalogue, QWidget *parent)
    : QMainWindow(parent), ui(new Ui::MainWindow), catalogue(catalogue)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // Exports left by a run that ended before its shutdown hold decrypted items.
    ExportFolder::current().removeLeftovers();
    ui->splitter->setSizes({200, 500});

    countLabel = new QLabel(QStringLiteral("文件夹0个"), this);
    countLabel->setObjectName(QStringLiteral("countLabel"));
    statusLabel = new QLabel(QStringLiteral("没有打开文件夹"), this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    // The archive's name, as the phone or a synced file gave it.
    statusLabel->setTextFormat(Qt::PlainText);
    noticeLabel = new StatusNotice(this);
    ui->statusBar->addWidget(countLabel, 2);
    ui->statusBar->addWidget(statusLabel, 5);
    ui->statusBar->addWidget(noticeLabel, 5);
    createMenus();
    ui->statusBar->setStyleSheet(QStringLiteral("QStatusBar::item{border: 0px}"));

    archiveList = createList(ui->frameArchives, ui->layArchives, QStringLiteral("archiveList"));
    itemList = createList(ui->frameItems, ui->layItems, QStringLiteral("itemList"));
    connect(archiveList, &QListWidget::itemClicked, this, &MainWindow::archiveListItemClicked);
    connect(itemList, &QListWidget::itemDoubleClicked, this, &MainWindow::openFileItem);
    connect(ui->tbAddArchive, &QToolButton::clicked, this, &MainWindow::addNewArchive);
    connect(ui->tbRename, &QToolButton::clicked, this, &MainWindow::renameArchive);
    connect(ui->tbSync, &QToolButton::clicked, this, &MainWindow::pairingRequested);
    finder = new ItemFinder(*this);
    connect(new ItemDropTarget(itemList->viewport()), &ItemDropTarget::filesDropped, this,
            [this](const QStringList &paths) { ItemCommands(*this).addDroppedFiles(paths); });
}

MainWindow::~MainWindow()
{
    ExportFolder::current().removeExports();
    // The finder follows the lists' rows, which are emptied while the lists go.
    delete finder;
    delete ui;
}

QListWidget *MainWindow::createList(QWidget *frame, QLayout *layout, const QString &name)
{
    auto *list = new RowListWidget(frame);
    list->setObjectName(name);
    layout->addWidget(list);
    list->setStyleSheet(QLatin1String(listStyle));
    list->setItemDelegate(new RowWidgetDelegate(list));
    return list;
}

void MainWindow::createMenus()
{
    auto *addMenu = new QMenu(this);
    addMenu->addAction(QIcon(CommonUtils::fileKindIcon(ItemKind::PasswordEntry)),
                       QStringLiteral("添加密码"), this, &MainWindow::addNewPass);
    addMenu->addAction(QIcon(CommonUtils::fileKindIcon(ItemKind::PlainText)),
                       QStringLiteral("添加文本"), this, &MainWindow::addNewText);
    addMenu->addSeparator();
    addMenu->addAction(QIcon(CommonUtils::fileKindIcon(ItemKind::Image)),
                       QStringLiteral("添加图片"), this, &MainWindow::addImageFile);
    addMenu->addAction(QIcon(CommonUtils::fileKindIcon(ItemKind::OtherFile)),
                       QStringLiteral("添加文件"), this, &MainWindow::addOtherFile);
    ui->tbAddFile->setMenu(addMenu);
    connect(ui->tbAddFile, &QToolButton::clicked, this, &MainWindow::popAddMenu);

    auto *toolsMenu = new QMenu(this);
    toolsMenu->addAction(QIcon(QStringLiteral(":/image/help.png")), QStringLiteral("帮助"), this,
                         &MainWindow::openHelpUrl);
    toolsMenu->addSeparator();
    toolsMenu->addAction(QIcon(QStringLiteral(":/image/compress.png")),
                         QStringLiteral("压缩文件夹"), this, &MainWindow::compressArchive);
    toolsMenu->addSeparator();
    toolsMenu->addAction(QIcon(QStringLiteral(":/image/delete.png")), QStringLiteral("删除文件夹"),
                         this, &MainWindow::deleteArchive);
    ui->tbOptions->setMenu(toolsMenu);
    connect(ui->tbOptions, &QToolButton::clicked, this, &MainWindow::popOptionMenu);
}

void MainWindow::fillArchiveList(bool rescan)
{
    if (rescan)
        catalogue.scanVault();
    for (const ArchiveRecordPtr &record : catalogue.pcArchives()) {
        appendArchiveRow(record);
        // Lets a long list grow visibly instead of freezing the window.
        QCoreApplication::processEvents();
    }
    updateStatusBar();
}

void MainWindow::appendArchiveRow(const ArchiveRecordPtr &record)
{
    auto *row = new ArchivesListItem(archiveList);
    row->setRecord(record);
    connectArchiveRow(row);
    ListRows::appendRows(archiveList, {row}, archiveRowHeight);
}

void MainWindow::clearLists()
{
    itemList->clear();
    archiveList->clear();
}

void MainWindow::showNotice(const QString &text, int timeout)
{
    noticeLabel->showMessage(text, timeout);
}

void MainWindow::connectArchiveRow(ArchivesListItem *row)
{
    connect(row, &ArchivesListItem::renameItem, this, &MainWindow::renameArchive);
    connect(row, &ArchivesListItem::deleteItem, this, &MainWindow::deleteArchive);
    connect(row, &ArchivesListItem::compressItem, this, &MainWindow::compressArchive);
    connect(row, &ArchivesListItem::restoreItem, this, &MainWindow::restoreArchiveVersion);
}

void MainWindow::updateStatusBar()
{
    if (currentFile.isEmpty()) {
        statusLabel->setText(QStringLiteral("没有打开文件夹"));
    } else {
        statusLabel->setText(QStringLiteral("[%1]包含文件%2个")
                                 .arg(currentArchiveName, QString::number(itemList->count())));
    }
    countLabel->setText(QStringLiteral("共有文件夹%1个").arg(archiveList->count()));
}

void MainWindow::openHelpUrl()
{
    QDesktopServices::openUrl(QUrl(Settings::helpUrl(), QUrl::TolerantMode));
}

void MainWindow::archiveListItemClicked(QListWidgetItem *item)
{
    ItemCommands(*this).listArchive(item);
}

// A row of an added item: shown also among the results of every archive, when they are shown.
void MainWindow::appendItemRow(SingleFileListItem *row)
{
    placeListedRows({row});
    finder->itemAdded();
}

// Rows of the selected archive: each learns the archive, joins the item list and is filtered
// by the search with the rest.
void MainWindow::appendItemRows(const QList<SingleFileListItem *> &rows)
{
    placeListedRows(rows);
    finder->itemRowsChanged();
}

void MainWindow::placeListedRows(const QList<SingleFileListItem *> &rows)
{
    for (SingleFileListItem *row : rows) {
        row->setFile(currentFile);
        row->setKey(currentKey);
    }
    placeItemRows(itemList, rows);
}

// Each row learns its entry and is connected to the window.
void MainWindow::placeItemRows(QListWidget *list, const QList<SingleFileListItem *> &rows)
{
    QList<QWidget *> widgets;
    for (SingleFileListItem *row : rows) {
        row->refresh();
        connect(row, &SingleFileListItem::openParentFileItem, this, &MainWindow::openFileItem);
        // A row of the search of every archive may belong to another archive than the listed.
        connect(row, &SingleFileListItem::needRefreshArchiveInfo, this,
                [this, row] { refreshArchiveRow(row->archiveFile(), row->archiveKey()); });
        connect(row, &SingleFileListItem::needDeleteItem, this, &MainWindow::deleteFileItem);
        widgets.append(row);
    }
    const QList<QListWidgetItem *> entries = ListRows::appendRows(list, widgets, itemRowHeight);
    for (int i = 0; i < rows.size(); ++i)
        rows.at(i)->setListItem(entries.at(i));
}

void MainWindow::appendItemById(int itemId)
{
    auto *row = new SingleFileListItem(itemList);
    CommonUtils::readItemRecord(currentFile, currentKey, itemId, *row->record());
    appendItemRow(row);
    updateArchiveInfo();
}

// The listed archive's row, not the list's current one: a right-click or an arrow key moves
// the current row without listing its archive.
void MainWindow::updateArchiveInfo()
{
    refreshArchiveRow(currentFile, currentKey);
}

void MainWindow::refreshArchiveRow(const QString &path, const QString &key)
{
    auto *row = ListRows::rowOf<ArchivesListItem>(archiveList, archiveEntryOf(path));
    if (!row)
        return;
    const ArchiveRecordPtr record = row->record();
    qint64 size = record->size();
    QDateTime lastTime = record->lastTime();
    int itemCount = record->itemCount();
    CommonUtils::readArchiveSummary(path, key, size, lastTime, itemCount);
    record->setSize(size);
    record->setLastTime(lastTime);
    record->setItemCount(itemCount);
    row->refresh();
}

QListWidgetItem *MainWindow::archiveEntryOf(const QString &path) const
{
    for (int i = 0; i < archiveList->count(); ++i) {
        const auto *row = ListRows::rowOf<ArchivesListItem>(archiveList, archiveList->item(i));
        if (row &&
            CommonUtils::vaultFolderPath() + QLatin1Char('/') + row->record()->fileName() == path)
            return archiveList->item(i);
    }
    return nullptr;
}

void MainWindow::openFileItem(QListWidgetItem *item)
{
    ItemCommands(*this).openItem(finder->entryInArchive(item));
}

void MainWindow::deleteFileItem(QListWidgetItem *item)
{
    ItemCommands(*this).deleteItem(finder->entryInArchive(item));
}

bool MainWindow::archiveSelected(const QString &title)
{
    if (QFileInfo::exists(currentFile))
        return true;
    UserPrompt::critical(this, title, QStringLiteral("请首先选择一个文件夹"));
    return false;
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
    const QPoint below(button->pos().x() + 3, button->pos().y() + button->height() + 3);
    button->menu()->exec(mapToGlobal(below));
}

void MainWindow::addOtherFile()
{
    ItemCommands(*this).addFileOfKind(ItemKind::OtherFile);
}

void MainWindow::addImageFile()
{
    ItemCommands(*this).addFileOfKind(ItemKind::Image);
}

void MainWindow::addNewPass()
{
    ItemCommands(*this).addNewPass();
}

void MainWindow::addNewText()
{
    ItemCommands(*this).addNewText();
}

void MainWindow::addNewArchive()
{
    ArchiveCommands(*this).addNew();
}

void MainWindow::renameArchive()
{
    ArchiveCommands(*this).renameCurrent();
}

void MainWindow::deleteArchive()
{
    ArchiveCommands(*this).deleteCurrent();
}

void MainWindow::compressArchive()
{
    ArchiveCommands(*this).compressCurrent();
}

void MainWindow::restoreArchiveVersion()
{
    ArchiveCommands(*this).restoreCurrentVersion();
}
