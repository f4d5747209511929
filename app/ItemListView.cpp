#include "ItemListView.h"

#include "ChangeNameDialog.h"
#include "ItemDelegate.h"
#include "ItemModel.h"
#include "ItemStore.h"
#include "KindIcons.h"
#include "PasswordEntry.h"
#include "RowContextMenu.h"
#include "UserPrompt.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSortFilterProxyModel>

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
        entries.append({QStringLiteral("复制密码"), QStringLiteral(":/image/clipboard-copy.png"),
                        [this, row] { copyPassword(row); }});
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
void ItemListView::renameItem(int row)
{
    const ItemModel::Entry entry = itemModel->entry(row);
    const QFileInfo oldName(entry.record.name());
    const QString suffix = oldName.suffix().trimmed();
    ChangeNameDialog dialog(oldName.completeBaseName(), this);
    dialog.setWindowIcon(QIcon(KindIcons::fileKindIcon(entry.record.type())));
    if (UserPrompt::exec(&dialog) != QDialog::Accepted)
        return;
    QString newName = dialog.text();
    if (!suffix.isEmpty())
        newName += QLatin1Char('.') + suffix;
    if (!entry.store->rename(entry.record.itemId(), newName))
        UserPrompt::critical(this, QStringLiteral("重命名"), QStringLiteral("文件重命名失败！"));
}

// Read from the archive at the moment of copying, so the clipboard gets what is stored.
void ItemListView::copyPassword(int row)
{
    const ItemModel::Entry &entry = itemModel->entry(row);
    const QString content = entry.store->text(entry.record.itemId());
    emit passwordCopyRequested(PasswordEntry::fromContent(content).password);
}
