#include "ArchiveListView.h"

#include "ArchiveDelegate.h"
#include "ArchiveModel.h"
#include "RowContextMenu.h"

#include <QContextMenuEvent>
#include <QScrollBar>

ArchiveListView::ArchiveListView(QWidget *parent)
    : QListView(parent), archiveModel(new ArchiveModel(this))
{
    setModel(archiveModel);
    setUniformItemSizes(true);
    setMouseTracking(true);
    setStyleSheet(QLatin1String(RowDelegate::listStyle));
    setItemDelegate(new ArchiveDelegate(this));
    // Room for a whole time beside the scroll bar that a long list shows.
    setMinimumWidth(ArchiveDelegate::wholeRowWidth() + verticalScrollBar()->sizeHint().width() +
                    2 * frameWidth());
}

ArchiveModel *ArchiveListView::archives() const
{
    return archiveModel;
}

// A request from the keyboard is for the current row, one from the mouse for the row under it
// (the event arrives from the viewport, in its coordinates).
void ArchiveListView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index =
        event->reason() == QContextMenuEvent::Keyboard ? currentIndex() : indexAt(event->pos());
    if (!index.isValid())
        return;
    setCurrentIndex(index);
    const QString fileName = archiveModel->record(index.row())->fileName();
    RowContextMenu::exec(
        this, {
                  {QStringLiteral("重命名"), QStringLiteral(":/image/folder.png"),
                   [this, fileName] { emit renameRequested(fileName); }},
                  RowContextMenu::separator(),
                  {QStringLiteral("删除"), QStringLiteral(":/image/delete.png"),
                   [this, fileName] { emit deleteRequested(fileName); }},
                  RowContextMenu::separator(),
                  {QStringLiteral("压缩文件夹"), QStringLiteral(":/image/compress.png"),
                   [this, fileName] { emit compressRequested(fileName); }},
                  RowContextMenu::separator(),
                  {QStringLiteral("恢复旧版本"), QStringLiteral(":/image/action-undo.png"),
                   [this, fileName] { emit restoreRequested(fileName); }},
                  RowContextMenu::separator(),
                  {QStringLiteral("导出密码…"), QStringLiteral(":/image/save.png"),
                   [this, fileName] { emit exportRequested(fileName); }},
              });
}
