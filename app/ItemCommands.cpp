#include "ItemCommands.h"

#include "ArchivesListItem.h"
#include "CommonUtils.h"
#include "ImageViewDialog.h"
#include "ListRows.h"
#include "MainWindow.h"
#include "PasswordViewDialog.h"
#include "SingleFileListItem.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "TextViewDialog.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"
#include "WaitingDialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>

namespace {
// Archives with more items than this are listed under the waiting box.
const int quietListingLimit = 20;
} // namespace

ItemCommands::ItemCommands(MainWindow &window) : window(window) {}

void ItemCommands::listArchive(QListWidgetItem *archiveEntry)
{
    window.itemList->clear();
    window.currentKey.clear();
    window.currentFile.clear();
    window.currentArchiveName.clear();
    selectAndList(archiveEntry);
    window.updateStatusBar();
}

// Sets the selection as far as the archive allows and lists its items.
void ItemCommands::selectAndList(QListWidgetItem *archiveEntry)
{
    const ArchivesListItem *row =
        ListRows::rowOf<ArchivesListItem>(window.archiveList, archiveEntry);
    if (!row)
        return;
    const ArchiveRecordPtr record = row->record();
    window.currentFile = CommonUtils::vaultFolderPath() + QLatin1Char('/') + record->fileName();
    if (!QFileInfo::exists(window.currentFile))
        return;
    window.currentArchiveName = record->name();
    window.currentKey = window.catalogue.key();
    if (window.currentKey.isEmpty())
        return;
    SqliteDatabase database;
    if (!database.open(window.currentFile, window.currentKey))
        return;
    std::unique_ptr<WaitingDialog> waiting;
    if (record->itemCount() > quietListingLimit)
        waiting = showWaiting();
    QCoreApplication::processEvents();
    const QList<ItemRecord> records = listedRecords(database);
    database.close();
    appendListedRows(records);
    if (waiting)
        waiting->close();
}

// The whole listing is read before the event loop runs again: a query left open would keep the
// archive read-locked, and every change to it meanwhile would wait for the busy timeout and
// fail.
QList<ItemRecord> ItemCommands::listedRecords(SqliteDatabase &database)
{
    QList<ItemRecord> records;
    SqliteWrapper wrapper(&database);
    if (!wrapper.execute(QStringLiteral("select * from ItemLists order by ItemID")))
        return records;
    while (wrapper.next()) {
        records.append(ItemRecord());
        CommonUtils::fillItemRecord(wrapper, records.last());
    }
    return records;
}

// One row per item in id order. The rows built so far join the list whenever building them
// has taken as long as the window's last turn of its event loop, and then the window gets its
// next turn. A turn lays out and repaints all rows so far, so a turn after every row would make
// long listings cost time in the square of the rows; this way turns cost at most what the rows
// cost, and the rows still arrive visibly.
void ItemCommands::appendListedRows(const QList<ItemRecord> &records)
{
    Batch batch{window.currentFile};
    QElapsedTimer sinceTurn;
    sinceTurn.start();
    qint64 lastTurn = 0;
    for (const ItemRecord &record : records) {
        auto *row = new SingleFileListItem(window.itemList);
        *row->record() = record;
        batch.rows.append(row);
        if (sinceTurn.nsecsElapsed() < lastTurn)
            continue;
        if (!appendBatch(batch))
            return;
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents();
        lastTurn = turn.nsecsElapsed();
        sinceTurn.start();
    }
    appendBatch(batch);
}

// A click on another archive (or anything else that changed the list or the selection) during
// a turn ends the listing: the batch is dropped, so the rows of two archives never mix.
bool ItemCommands::appendBatch(Batch &batch)
{
    const bool stillListing =
        window.currentFile == batch.file && window.itemList->count() == batch.listed;
    if (stillListing) {
        window.appendItemRows(batch.rows);
        batch.listed += batch.rows.size();
    } else {
        qDeleteAll(batch.rows);
    }
    batch.rows.clear();
    return stillListing;
}

std::unique_ptr<WaitingDialog> ItemCommands::showWaiting()
{
    auto waiting = std::make_unique<WaitingDialog>();
    waiting->setTitle(QStringLiteral("查找文件"));
    waiting->setText(QStringLiteral("正在查找文件，请稍等..."));
    waiting->show();
    return waiting;
}

void ItemCommands::openItem(QListWidgetItem *entry)
{
    SingleFileListItem *row = ListRows::rowOf<SingleFileListItem>(window.itemList, entry);
    if (!row)
        return;
    const ItemRecord *record = row->record();
    switch (record->type()) {
    case ItemKind::PlainText:
        openText(row);
        break;
    case ItemKind::Image:
        openImage(entry, row);
        break;
    case ItemKind::PasswordEntry:
        openPassword(row);
        break;
    default:
        CommonUtils::openItemExternally(window.currentFile, window.currentKey, record->itemId(),
                                        record->name());
    }
}

void ItemCommands::openText(SingleFileListItem *row)
{
    const ItemRecord *record = row->record();
    TextViewDialog dialog(window.currentFile, window.currentKey, false, &window);
    dialog.setDocumentText(
        CommonUtils::readItemText(window.currentFile, window.currentKey, record->itemId()));
    dialog.setItemId(record->itemId());
    dialog.setFileName(record->name());
    dialog.setWindowTitle(record->name() + QStringLiteral(" - ") + window.currentArchiveName);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/image/text.png")));
    if (UserPrompt::exec(&dialog) == QDialog::Accepted)
        refreshEdited(row);
}

// Accepted means the user deleted the photo in the viewer.
void ItemCommands::openImage(QListWidgetItem *entry, SingleFileListItem *row)
{
    const ItemRecord *record = row->record();
    ImageViewDialog dialog(window.currentFile, window.currentKey, &window);
    dialog.setFileName(record->name());
    dialog.setWindowTitle(record->name() + QStringLiteral(" - ") + window.currentArchiveName);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/image/photo.png")));
    dialog.showItem(record->itemId());
    if (UserPrompt::exec(&dialog) != QDialog::Accepted)
        return;
    ListRows::removeEntry(window.itemList, entry);
    window.updateArchiveInfo();
    window.updateStatusBar();
}

void ItemCommands::openPassword(SingleFileListItem *row)
{
    ItemRecord *record = row->record();
    PasswordViewDialog dialog(window.currentFile, window.currentKey, false, &window);
    dialog.setEntryName(record->name());
    dialog.setContent(
        CommonUtils::readItemText(window.currentFile, window.currentKey, record->itemId()));
    dialog.setItemId(record->itemId());
    dialog.setWindowTitle(record->name() + QStringLiteral(" - ") + window.currentArchiveName);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/image/password.png")));
    dialog.setPhoto(record->image());
    if (UserPrompt::exec(&dialog) != QDialog::Accepted)
        return;
    record->setName(dialog.entryName());
    record->setImage(dialog.photo());
    refreshEdited(row);
}

// After a viewer stored its changes: the archive row, then the item's time and size.
void ItemCommands::refreshEdited(SingleFileListItem *row)
{
    window.updateArchiveInfo();
    ItemRecord *record = row->record();
    qint64 size = 0;
    QDateTime lastTime;
    CommonUtils::readItemTimeAndSize(window.currentFile, window.currentKey, record->itemId(), size,
                                     lastTime);
    record->setSize(size);
    record->setLastTime(lastTime);
    row->refresh();
}

void ItemCommands::addNewPass()
{
    if (!window.archiveSelected(QStringLiteral("添加密码")))
        return;
    PasswordViewDialog dialog(window.currentFile, window.currentKey, true, &window);
    dialog.setEntryName(QStringLiteral("新增密码.") + CommonUtils::passwordSuffix);
    dialog.setWindowTitle(QStringLiteral("新增密码 - ") + window.currentArchiveName);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/image/password.png")));
    if (UserPrompt::exec(&dialog) != QDialog::Accepted)
        return;
    window.appendItemById(dialog.itemId());
    window.updateStatusBar();
}

void ItemCommands::addNewText()
{
    if (!window.archiveSelected(QStringLiteral("添加文本")))
        return;
    TextViewDialog dialog(window.currentFile, window.currentKey, true, &window);
    dialog.setFileName(QStringLiteral("新文本文件.txt"));
    dialog.setWindowTitle(QStringLiteral("新文本文件 - ") + window.currentArchiveName);
    dialog.setWindowIcon(QIcon(QStringLiteral(":/image/text.png")));
    if (UserPrompt::exec(&dialog) != QDialog::Accepted)
        return;
    window.appendItemById(dialog.itemId());
    window.updateStatusBar();
}

void ItemCommands::addFileOfKind(ItemKind kind)
{
    if (!takeAddedFile(
            CommonUtils::addFileItem(&window, window.currentFile, window.currentKey, kind)))
        return;
    UserPrompt::information(&window, QStringLiteral("添加文件"), QStringLiteral("文件添加成功！"));
    window.updateStatusBar();
}

// Files dropped on the item list go in one after another, each as "添加文件" would add it
// (kind and thumbnail by suffix); several of them under a progress box that can stop the
// rest. Whatever is not a plain file (a folder, a pipe, a link to a device or to nothing) is
// refused, each with a message saying why, and the files around it still go in.
void ItemCommands::addDroppedFiles(const QStringList &paths)
{
    if (!window.archiveSelected(QStringLiteral("添加文件")))
        return;
    std::unique_ptr<QProgressDialog> progress;
    if (paths.size() > 1)
        progress = showAddProgress(paths.size());
    int added = 0;
    for (int i = 0; i < paths.size(); ++i) {
        if (progress) {
            progress->setLabelText(QStringLiteral("正在添加文件：") +
                                   QFileInfo(paths.at(i)).fileName());
            progress->setValue(i);
            if (progress->wasCanceled())
                break;
        }
        if (addDroppedFile(paths.at(i)))
            ++added;
    }
    progress.reset();
    if (added == 0)
        return;
    UserPrompt::information(&window, QStringLiteral("添加文件"),
                            added == 1 ? QStringLiteral("文件添加成功！")
                                       : QStringLiteral("%1个文件添加成功！").arg(added));
    window.updateStatusBar();
}

bool ItemCommands::addDroppedFile(const QString &path)
{
    const bool picture = CommonUtils::fileKindOf(path) == ItemKind::Image;
    return takeAddedFile(CommonUtils::addFileFromDisk(&window, window.currentFile,
                                                      window.currentKey, path, picture));
}

std::unique_ptr<QProgressDialog> ItemCommands::showAddProgress(int files)
{
    auto progress =
        std::make_unique<QProgressDialog>(QString(), QStringLiteral("取消"), 0, files, &window);
    progress->setWindowTitle(QStringLiteral("添加文件"));
    // The label shows the names of dropped files: never rich text.
    auto *label = new QLabel(progress.get());
    label->setTextFormat(Qt::PlainText);
    progress->setLabel(label);
    progress->setLabelText(QStringLiteral("正在添加文件..."));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    progress->setAutoReset(false);
    return progress;
}

// The row of a file that went in; a storage failure is said here. The other refusals
// (too large, not a plain file, changed while read) have said what there is to say.
bool ItemCommands::takeAddedFile(int result)
{
    if (result > 0) {
        window.appendItemById(result);
        return true;
    }
    if (result == -1)
        UserPrompt::critical(&window, QStringLiteral("添加文件"), QStringLiteral("文件添加失败！"));
    return false;
}

// A deletion the archive refused keeps its row, and says so.
void ItemCommands::deleteItem(QListWidgetItem *entry)
{
    SingleFileListItem *row = ListRows::rowOf<SingleFileListItem>(window.itemList, entry);
    if (!row)
        return;
    const ItemRecord *record = row->record();
    if (!UserPrompt::question(&window, QStringLiteral("删除文档"),
                              QStringLiteral("是否要删除文档[") + record->name() +
                                  QStringLiteral("]？")))
        return;
    if (!CommonUtils::deleteItem(window.currentFile, window.currentKey, record->itemId())) {
        UserPrompt::critical(&window, QStringLiteral("删除文档"), QStringLiteral("文档删除失败！"));
        return;
    }
    ListRows::removeEntry(window.itemList, entry);
    window.updateArchiveInfo();
    window.updateStatusBar();
}
