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

std::unique_ptr<WaitingDialog> showWaiting()
{
    auto waiting = std::make_unique<WaitingDialog>();
    waiting->setTitle(QStringLiteral("查找文件"));
    waiting->setText(QStringLiteral("正在查找文件，请稍等..."));
    waiting->show();
    return waiting;
}
} // namespace

ArchiveView::ArchiveView(QWidget *parent)
    : QWidget(parent), ui(new Ui::ArchiveView), archiveView(new ArchiveListView), items(nullptr)
{
    ui->setupUi(this);
    ui->splitter->setSizes({200, 500});
    archiveView->setObjectName(QStringLiteral("archiveList"));
    ui->layArchives->addWidget(archiveView);
    connect(archiveView, &QListView::clicked, this, &ArchiveView::archiveListItemClicked);
    connect(archiveView, &ArchiveListView::renameRequested, this, &ArchiveView::renameArchive);
    connect(archiveView, &ArchiveListView::deleteRequested, this, &ArchiveView::deleteArchive);
    connect(archiveView, &ArchiveListView::compressRequested, this, &ArchiveView::compressArchive);
    connect(archiveView, &ArchiveListView::restoreRequested, this,
            &ArchiveView::restoreArchiveVersion);
    connect(archiveView, &ArchiveListView::exportRequested, this,
            &ArchiveView::exportArchivePasswords);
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
    delete ui;
}

void ArchiveView::followChanges(QAbstractItemModel *model)
{
    connect(model, &QAbstractItemModel::rowsInserted, this, &ArchiveView::changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ArchiveView::changed);
    connect(model, &QAbstractItemModel::modelReset, this, &ArchiveView::changed);
}

ItemListView *ArchiveView::createItemView(const QString &name)
{
    auto *view = new ItemListView(ui->frameItems);
    view->setObjectName(name);
    ui->layItems->addWidget(view);
    connect(view, &ItemListView::itemRenamed, this, [this](const QString &file) {
        vaultCatalogue->refreshArchive(QFileInfo(file).fileName());
    });
    return view;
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
    vaultCatalogue = &catalogue;
    clipboardGuard = &guard;
    exports = &exportFolder;
    ArchiveModel *model = archives();
    connect(&catalogue, &VaultCatalogue::keyForgotten, this, &ArchiveView::rememberListedArchive);
    connect(&catalogue, &VaultCatalogue::archivesCleared, this, &ArchiveView::clear);
    connect(&catalogue, &VaultCatalogue::archivesReset, this, &ArchiveView::showArchives);
    connect(&catalogue, &VaultCatalogue::archiveAdded, model, &ArchiveModel::append);
    connect(&catalogue, &VaultCatalogue::archiveChanged, model, &ArchiveModel::refreshFile);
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

void ArchiveView::showArchives()
{
    archives()->reset(vaultCatalogue->pcArchives());
    const QString listed = std::exchange(listedBeforeKeyChange, QString());
    if (!listed.isEmpty())
        listArchive(listed);
}

VaultCatalogue &ArchiveView::catalogue() const
{
    return *vaultCatalogue;
}

const ArchiveView::Selection &ArchiveView::selection() const
{
    return current;
}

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

bool ArchiveView::archiveSelected(const QString &title)
{
    if (QFileInfo::exists(current.file))
        return true;
    UserPrompt::critical(window(), title, QStringLiteral("请首先选择一个文件夹"));
    return false;
}

void ArchiveView::clear()
{
    clearSelection();
    archives()->clear();
}

ArchiveRecordPtr ArchiveView::currentArchive() const
{
    return archives()->record(archiveView->currentIndex().row());
}

void ArchiveView::archiveListItemClicked(const QModelIndex &index)
{
    archiveView->setCurrentIndex(index);
    listCurrentArchive();
    emit archiveClicked();
}

bool ArchiveView::listArchive(const QString &fileName)
{
    const int row = archives()->rowOfFile(fileName);
    if (row < 0)
        return false;
    archiveView->setCurrentIndex(archives()->index(row));
    listCurrentArchive();
    return true;
}

void ArchiveView::listCurrentArchive()
{
    clearSelection();
    const ArchiveRecordPtr record = currentArchive();
    if (!record)
        return;
    const QString file = vaultCatalogue->filePath(record->fileName());
    if (!QFileInfo::exists(file)) {
        setSelection({nullptr, file, QString(), nullptr});
        return;
    }
    if (vaultCatalogue->key().isEmpty()) {
        setSelection({record, file, record->name(), nullptr});
        return;
    }
    const std::shared_ptr<ItemStore> store = vaultCatalogue->store(record->fileName());
    setSelection({record, file, record->name(), store});
    std::unique_ptr<WaitingDialog> waiting;
    if (record->itemCount() > quietListingLimit)
        waiting = showWaiting();
    QCoreApplication::processEvents();
    // A click on another archive while the box came up has listed that one instead.
    if (current.store == store)
        items->items()->reset(ItemModel::entriesOf(store));
    if (waiting)
        waiting->close();
}

void ArchiveView::updateArchiveInfo()
{
    if (current.record)
        vaultCatalogue->refreshArchive(current.record->fileName());
}

void ArchiveView::appendItemById(int itemId)
{
    const std::optional<ItemRecord> record =
        current.store ? current.store->record(itemId) : std::nullopt;
    items->items()->append({record.value_or(ItemRecord()), current.store});
    updateArchiveInfo();
}

// Each command is an object made for the one command.

void ArchiveView::openFileItem(int row)
{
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
    ArchiveCommands(*this).renameCurrent();
}

void ArchiveView::deleteArchive()
{
    ArchiveCommands(*this).deleteCurrent();
}

void ArchiveView::compressArchive()
{
    ArchiveCommands(*this).compressCurrent();
}

void ArchiveView::restoreArchiveVersion()
{
    ArchiveCommands(*this).restoreCurrentVersion();
}

void ArchiveView::exportArchivePasswords()
{
    ImportCommands(*this, *clipboardGuard).exportCurrent();
}

void ArchiveView::importPasswords()
{
    ImportCommands(*this, *clipboardGuard).importPasswords();
}

void ArchiveView::checkPasswords()
{
    ImportCommands(*this, *clipboardGuard).checkup();
}
