#include "ItemListView.h"

#include "ChangeNameDialog.h"
#include "DescriptionFields.h"
#include "ItemDelegate.h"
#include "ItemModel.h"
#include "ItemStore.h"
#include "KindIcons.h"
#include "PasswordEntry.h"
#include "RowContextMenu.h"
#include "TotpSecret.h"
#include "UserPrompt.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSortFilterProxyModel>

namespace {
const QString copyIcon = QStringLiteral(":/image/clipboard-copy.png");

// What a password entry's row offers: only the fields the entry has, and an address only
// when a browser may open it.
QVector<RowContextMenu::Entry> passwordEntries(ItemListView *view, int row,
                                               const DescriptionFields &fields)
{
    QVector<RowContextMenu::Entry> entries;
    if (!fields.value(DescriptionFields::Username).isEmpty())
        entries.append(
            {QStringLiteral("复制账号"), copyIcon, [view, row] { view->copyUsername(row); }});
    entries.append(
        {QStringLiteral("复制密码"), copyIcon, [view, row] { view->copyPassword(row); }});
    if (DescriptionFields::webAddress(fields.value(DescriptionFields::Url)).isValid())
        entries.append({QStringLiteral("打开网址"), QStringLiteral(":/image/right_green.png"),
                        [view, row] { view->openAddress(row); }});
    if (TotpSecret::parse(fields.value(DescriptionFields::TwoStepSecret)).isValid())
        entries.append(
            {QStringLiteral("复制验证码"), copyIcon, [view, row] { view->copyTwoStepCode(row); }});
    return entries;
}
} // namespace

ItemListView::ItemListView(QWidget *parent)
    : QListView(parent), itemModel(new ItemModel(this)), textFilter(new QSortFilterProxyModel(this))
{
    textFilter->setSourceModel(itemModel);
    textFilter->setFilterRole(ItemModel::SearchTextRole);
    textFilter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    setModel(textFilter);
    // Every row is as high as the others: the view never asks thousands of rows for a size.
    setUniformItemSizes(true);
    setMouseTracking(true);
    setStyleSheet(QLatin1String(RowDelegate::listStyle));
    auto *delegate = new ItemDelegate(this);
    setItemDelegate(delegate);
    connect(this, &QListView::doubleClicked, this,
            [this](const QModelIndex &index) { emit openRequested(itemRow(index)); });
    connect(delegate, &ItemDelegate::renameClicked, this,
            [this](const QModelIndex &index) { renameItem(itemRow(index)); });
    connect(delegate, &ItemDelegate::deleteClicked, this,
            [this](const QModelIndex &index) { emit deleteRequested(itemRow(index)); });
}

void ItemListView::keyPressEvent(QKeyEvent *event)
{
    const int row = itemRow(currentIndex());
    if (row < 0 || event->modifiers() & ~Qt::KeypadModifier) {
        QListView::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit openRequested(row);
        break;
    case Qt::Key_Delete:
        emit deleteRequested(row);
        break;
    case Qt::Key_F2:
        renameItem(row);
        break;
    default:
        QListView::keyPressEvent(event);
    }
}

ItemModel *ItemListView::items() const
{
    return itemModel;
}

int ItemListView::filterByText(const QString &text)
{
    textFilter->setFilterFixedString(text);
    return textFilter->rowCount();
}

QModelIndex ItemListView::viewIndex(int row) const
{
    return textFilter->mapFromSource(itemModel->index(row));
}

int ItemListView::itemRow(const QModelIndex &index) const
{
    return index.isValid() ? textFilter->mapToSource(index).row() : -1;
}

// A request from the keyboard is for the current row, one from the mouse for the row under it
// (the event arrives from the viewport, in its coordinates).
void ItemListView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index =
        event->reason() == QContextMenuEvent::Keyboard ? currentIndex() : indexAt(event->pos());
    if (index.isValid())
        showContextMenu(itemRow(index));
}

void ItemListView::showContextMenu(int row)
{
    QVector<RowContextMenu::Entry> entries{{QStringLiteral("打开"),
                                            QStringLiteral(":/image/file.png"),
                                            [this, row] { emit openRequested(row); }}};
    if (itemModel->entry(row).record.type() == ItemKind::PasswordEntry)
        entries += passwordEntries(this, row, storedFields(row));
    entries << RowContextMenu::separator()
            << RowContextMenu::Entry{QStringLiteral("重命名"), QString(),
                                     [this, row] { renameItem(row); }}
            << RowContextMenu::separator()
            << RowContextMenu::Entry{QStringLiteral("删除"), QStringLiteral(":/image/delete.png"),
                                     [this, row] { emit deleteRequested(row); }};
    RowContextMenu::exec(this, entries);
}

// Only the base name is offered for editing: the suffix, which decides the item's kind, is
// kept. The row shows the new name once the archive holds it, as the catalogue announces.
// The store is not held while the dialog runs: a lock meanwhile lets go of it, and its key.
void ItemListView::renameItem(int row)
{
    const ItemRecord record = itemModel->entry(row).record;
    const std::weak_ptr<ItemStore> listedStore = itemModel->entry(row).store;
    const QFileInfo oldName(record.name());
    const QString suffix = oldName.suffix().trimmed();
    ChangeNameDialog dialog(oldName.completeBaseName(), this);
    dialog.setWindowIcon(QIcon(KindIcons::fileKindIcon(record.type())));
    const std::shared_ptr<ItemStore> store =
        UserPrompt::exec(&dialog) == QDialog::Accepted ? listedStore.lock() : nullptr;
    if (!store)
        return;
    QString newName = dialog.text();
    if (!suffix.isEmpty())
        newName += QLatin1Char('.') + suffix;
    if (!store->rename(record.itemId(), newName))
        UserPrompt::critical(this, QStringLiteral("重命名"), QStringLiteral("文件重命名失败！"));
}

// Read from the archive at the moment of copying or opening, so the clipboard or the browser
// gets what is stored.
QString ItemListView::storedContent(int row) const
{
    const ItemModel::Entry &entry = itemModel->entry(row);
    return entry.store->text(entry.record.itemId());
}

DescriptionFields ItemListView::storedFields(int row) const
{
    return DescriptionFields(PasswordEntry::fromContent(storedContent(row)).description);
}

void ItemListView::copyPassword(int row)
{
    emit passwordCopyRequested(PasswordEntry::fromContent(storedContent(row)).password);
}

void ItemListView::copyUsername(int row)
{
    emit namedSecretCopyRequested(storedFields(row).value(DescriptionFields::Username),
                                  QStringLiteral("账号"));
}

void ItemListView::copyTwoStepCode(int row)
{
    const TotpSecret secret =
        TotpSecret::parse(storedFields(row).value(DescriptionFields::TwoStepSecret));
    emit namedSecretCopyRequested(secret.currentCode(), QStringLiteral("验证码"));
}

void ItemListView::openAddress(int row)
{
    const QUrl address =
        DescriptionFields::webAddress(storedFields(row).value(DescriptionFields::Url));
    if (address.isValid())
        QDesktopServices::openUrl(address);
}
