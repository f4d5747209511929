/*
 * Joins the list of archives to the list of one archive's items and keeps the selection that ties
 * them together. A click or a rescan leads to listCurrentArchive(), which clears the selection,
 * fills it in as far as file and key allow, and only then loads the items from the catalogue's
 * store. Changes travel the other way: catalogue signals update the models, whose row signals are
 * passed on as changed(). setCatalogue() must come before any listing or command, because those
 * dereference the pointers it sets.
 */
#include "ArchiveView.h"
#include "ui_ArchiveView.h"

#include "ArchiveCommands.h"
#include "ArchiveListView.h"
#include "ArchiveModel.h"
#include "ImportCommands.h"
#include "ItemCommands.h"
#include "ItemListView.h"
#include "ItemModel.h"
#include "ItemStore.h"
#include "UserPrompt.h"
#include "VaultCatalogue.h"
#include "WaitingDialog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <memory>
#include <utility>

namespace {
// Archives with more items than this are listed under the waiting box.
const int quietListingLimit = 20;

// The caller owns the box and must let events run before it can be painted: show() returns at once
// and does not block.
std::unique_ptr<WaitingDialog> showWaiting()
{
    auto waiting = std::make_unique<WaitingDialog>();
    waiting->setTitle(QStringLiteral("查找文件"));
    waiting->setText(QStringLiteral("正在查找文件，请稍等..."));
    waiting->show();
    return waiting;
}
} // namespace

// The archive list starts without a parent and gets one when the layout takes it in. No catalogue
// is known yet, so the item view made here is connected to it later, by setCatalogue().
ArchiveView::ArchiveView(QWidget *parent)
    : QWidget(parent), ui(new Ui::ArchiveView), archiveView(new ArchiveListView), items(nullptr)
{
    ui->setupUi(this);
    ui->splitter->setSizes({200, 500});
    archiveView->setObjectName(QStringLiteral("archiveList"));
    ui->layArchives->addWidget(archiveView);
    connect(archiveView, &QListView::clicked, this, &ArchiveView::archiveListItemClicked);
    connectRowCommands();
    followChanges(archives());
    items = createItemView(QStringLiteral("itemList"));
    followChanges(items->items());
}

ArchiveView::~ArchiveView()
{
    // The lists empty their models as they are destroyed, after this view has stopped being
    // one: it must no longer hear of it.
    disconnect(archives(), nullptr, this, nullptr);
    disconnect(items->items(), nullptr, this, nullptr);
    // This frees only the struct of pointers; the widgets themselves are children of the view and
    // go with the QWidget base.
    delete ui;
}

// dataChanged is left out, so a mere refresh of an archive row, as after a rename, does not raise
// changed().
void ArchiveView::followChanges(QAbstractItemModel *model)
{
    connect(model, &QAbstractItemModel::rowsInserted, this, &ArchiveView::changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ArchiveView::changed);
    connect(model, &QAbstractItemModel::modelReset, this, &ArchiveView::changed);
}

// A row's menu names its archive: its command acts on that one, listed or not.
void ArchiveView::connectRowCommands()
{
    connect(archiveView, &ArchiveListView::renameRequested, this,
            [this](const QString &fileName) { ArchiveCommands(*this).rename(fileName); });
    connect(archiveView, &ArchiveListView::deleteRequested, this,
            [this](const QString &fileName) { ArchiveCommands(*this).remove(fileName); });
    connect(archiveView, &ArchiveListView::compressRequested, this,
            [this](const QString &fileName) { ArchiveCommands(*this).compress(fileName); });
    connect(archiveView, &ArchiveListView::restoreRequested, this,
            [this](const QString &fileName) { ArchiveCommands(*this).restoreVersion(fileName); });
    // The guard pointer is read when the signal arrives, not when the connection is made, so
    // connecting in the constructor, while it is still null, does no harm.
    connect(archiveView, &ArchiveListView::exportRequested, this, [this](const QString &fileName) {
        ImportCommands(*this, *clipboardGuard).exportArchive(fileName);
    });
}

ItemListView *ArchiveView::createItemView(const QString &name)
{
    auto *view = new ItemListView(ui->frameItems);
    view->setObjectName(name);
    ui->layItems->addWidget(view);
    itemViews.append(view);
    // A view made before the catalogue is known is connected by the loop in setCatalogue(), a
    // later one here. Either way it is connected once; a second connection would deliver each item
    // announcement twice.
    if (vaultCatalogue)
        followItems(*view->items());
    return view;
}

void ArchiveView::followItems(ItemModel &model)
{
    connect(vaultCatalogue, &VaultCatalogue::itemAdded, &model, &ItemModel::addItem);
    connect(vaultCatalogue, &VaultCatalogue::itemChanged, &model, &ItemModel::changeItem);
    connect(vaultCatalogue, &VaultCatalogue::itemRemoved, &model, &ItemModel::removeItem);
}

ItemListView *ArchiveView::addItemView(const QString &name)
{
    ItemListView *view = createItemView(name);
    view->hide();
    return view;
}

ArchiveListView *ArchiveView::archiveList() const
{
    return archiveView;
}

ArchiveModel *ArchiveView::archives() const
{
    return archiveView->archives();
}

ItemListView *ArchiveView::itemList() const
{
    return items;
}

QLineEdit *ArchiveView::searchField() const
{
    return ui->edSearch;
}

QCheckBox *ArchiveView::everywhereBox() const
{
    return ui->cbAllArchives;
}

void ArchiveView::setCatalogue(VaultCatalogue &catalogue, ClipboardGuard &guard,
                               ExportFolder &exportFolder)
{
    // The pointer has to be set before the loop below, as followItems() connects through it.
    vaultCatalogue = &catalogue;
    clipboardGuard = &guard;
    exports = &exportFolder;
    for (ItemListView *view : qAsConst(itemViews))
        followItems(*view->items());
    ArchiveModel *model = archives();
    connect(&catalogue, &VaultCatalogue::keyForgotten, this, &ArchiveView::rememberListedArchive);
    connect(&catalogue, &VaultCatalogue::archivesCleared, this, &ArchiveView::clear);
    connect(&catalogue, &VaultCatalogue::archivesReset, this, &ArchiveView::showArchives);
    connect(&catalogue, &VaultCatalogue::archiveAdded, model, &ArchiveModel::append);
    connect(&catalogue, &VaultCatalogue::archiveChanged, model, &ArchiveModel::refreshFile);
    // The selection is dropped first, so that when the row's removal raises changed(), listeners
    // no longer find the deleted archive selected.
    connect(&catalogue, &VaultCatalogue::archiveRemoved, this, [this](const QString &fileName) {
        if (current.record && current.record->fileName() == fileName)
            clearSelection();
        archives()->removeFile(fileName);
    });
}

// A lock that closed the archives before the key went has remembered it already.
void ArchiveView::rememberListedArchive()
{
    if (current.record)
        listedBeforeKeyChange = current.record->fileName();
}

// A scan replaces the catalogue's records and stores: the listed archive is listed again from
// them, or no longer listed when its file is gone.
void ArchiveView::showArchives()
{
    // Taking the name also empties the field, so it serves one scan only and cannot bring back an
    // old archive at a later one.
    const QString remembered = std::exchange(listedBeforeKeyChange, QString());
    // After clear() the selection is empty and only the remembered name tells what was listed; on
    // a plain rescan nothing was remembered and the current selection supplies it.
    const QString listed = remembered.isEmpty() ? listedFile() : remembered;
    archives()->reset(vaultCatalogue->pcArchives());
    if (!listed.isEmpty() && !listArchive(listed))
        clearSelection();
}

VaultCatalogue &ArchiveView::catalogue() const
{
    return *vaultCatalogue;
}

const ArchiveView::Selection &ArchiveView::selection() const
{
    return current;
}

// The items go before the selection changes, so the list does not show one archive's items under
// another's name. Each call raises changed(), even when the new selection equals the old.
void ArchiveView::setSelection(const Selection &selection)
{
    items->items()->clear();
    current = selection;
    emit changed();
}

void ArchiveView::clearSelection()
{
    setSelection({});
}

// Not a silent test: when it fails, archiveToActOn() has already shown the message.
bool ArchiveView::archiveSelected(const QString &title)
{
    return !archiveToActOn(listedFile(), title).isNull();
}

void ArchiveView::clear()
{
    clearSelection();
    archives()->clear();
}

// Without a current row the index is invalid and its row -1, for which the model returns null.
ArchiveRecordPtr ArchiveView::currentArchive() const
{
    return archives()->record(archiveView->currentIndex().row());
}

void ArchiveView::archiveListItemClicked(const QModelIndex &index)
{
    archiveView->setCurrentIndex(index);
    listCurrentArchive();
    // Emitted after the listing, so a receiver that reads selection() finds the outcome of this
    // click.
    emit archiveClicked();
}

// True means only that the row exists. If the archive's file has vanished the result is still
// true, while the selection holds just the path.
bool ArchiveView::listArchive(const QString &fileName)
{
    const int row = archives()->rowOfFile(fileName);
    if (row < 0)
        return false;
    archiveView->setCurrentIndex(archives()->index(row));
    listCurrentArchive();
    return true;
}

// The selection ends in one of four states: empty without a current row, only the path when the
// file is gone, all but the store when there is no key, or complete. Items are loaded only in the
// last one.
void ArchiveView::listCurrentArchive()
{
    clearSelection();
    const ArchiveRecordPtr record = currentArchive();
    if (!record)
        return;
    const QString file = vaultCatalogue->filePath(record->fileName());
    if (!QFileInfo::exists(file)) {
        // With a null record listedFile() is empty, so commands on the listed archive refuse,
        // although its row is still the current one.
        setSelection({nullptr, file, QString(), nullptr});
        return;
    }
    if (vaultCatalogue->key().isEmpty()) {
        setSelection({record, file, record->name(), nullptr});
        return;
    }
    const std::shared_ptr<ItemStore> store = vaultCatalogue->store(record->fileName());
    // Set before events are processed below: a click handled there replaces the selection, and
    // comparing the stores afterwards reveals it. The local pointer keeps this store alive
    // meanwhile.
    setSelection({record, file, record->name(), store});
    std::unique_ptr<WaitingDialog> waiting;
    // An archive of 20 items is listed without the box, one of 21 with it.
    if (record->itemCount() > quietListingLimit)
        waiting = showWaiting();
    // Lets the box be painted before the listing occupies the GUI thread. User input is handled
    // here too, so this method can be entered again from within this call.
    QCoreApplication::processEvents();
    // A click on another archive while the box came up has listed that one instead.
    if (current.store == store)
        items->items()->list({{store}});
    if (waiting)
        waiting->close();
}

QString ArchiveView::listedFile() const
{
    return current.record ? current.record->fileName() : QString();
}

// The record comes from the catalogue, not from the list's rows. An empty name, an unknown one and
// a vanished file all end in the same message, so callers just return on null.
ArchiveRecordPtr ArchiveView::archiveToActOn(const QString &fileName, const QString &title)
{
    const ArchiveRecordPtr record =
        fileName.isEmpty() ? nullptr : vaultCatalogue->archive(fileName);
    if (record && QFileInfo::exists(vaultCatalogue->filePath(fileName)))
        return record;
    UserPrompt::critical(window(), title, QStringLiteral("请首先选择一个文件夹"));
    return nullptr;
}

// Each command is an object made for the one command.

void ArchiveView::openFileItem(int row)
{
    // The helper is a temporary that lives until the call returns, dialogs included; it must not
    // be kept or referred to later.
    ItemCommands(*this, *clipboardGuard, *exports).openItem(row);
}

void ArchiveView::deleteFileItem(int row)
{
    ItemCommands(*this, *clipboardGuard, *exports).deleteItem(row);
}

void ArchiveView::addOtherFile()
{
    ItemCommands(*this, *clipboardGuard, *exports).addFileOfKind(ItemKind::OtherFile);
}

void ArchiveView::addImageFile()
{
    ItemCommands(*this, *clipboardGuard, *exports).addFileOfKind(ItemKind::Image);
}

void ArchiveView::addNewPass()
{
    ItemCommands(*this, *clipboardGuard, *exports).addNewPass();
}

void ArchiveView::addNewText()
{
    ItemCommands(*this, *clipboardGuard, *exports).addNewText();
}

void ArchiveView::addDroppedFiles(const QStringList &paths)
{
    ItemCommands(*this, *clipboardGuard, *exports).addDroppedFiles(paths);
}

void ArchiveView::addNewArchive()
{
    ArchiveCommands(*this).addNew();
}

void ArchiveView::renameArchive()
{
    ArchiveCommands(*this).rename(listedFile());
}

void ArchiveView::deleteArchive()
{
    // listedFile() returns a copy of the name. remove() clears the selection and goes on using the
    // name, which a reference into the selected record might not survive.
    ArchiveCommands(*this).remove(listedFile());
}

void ArchiveView::compressArchive()
{
    ArchiveCommands(*this).compress(listedFile());
}

void ArchiveView::restoreArchiveVersion()
{
    ArchiveCommands(*this).restoreVersion(listedFile());
}

void ArchiveView::exportArchivePasswords()
{
    ImportCommands(*this, *clipboardGuard).exportArchive(listedFile());
}

void ArchiveView::importPasswords()
{
    // Unlike the export, this passes no archive, so nothing needs to be listed for the call to be
    // made.
    ImportCommands(*this, *clipboardGuard).importPasswords();
}

void ArchiveView::checkPasswords()
{
    ImportCommands(*this, *clipboardGuard).checkup();
}
