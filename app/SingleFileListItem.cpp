/*
 * Shows one archive item as a row and acts on it. The record, archive name, path, key and list
 * item are set from outside; the setters redraw nothing, so refresh() has to follow them. Renaming
 * and copying a password open an ItemStore on the path and key for that one step, while opening
 * and deleting only emit a signal that carries the list item. The buttons and the context menu
 * lead to the same slots.
 */
#include "SingleFileListItem.h"
#include "ui_SingleFileListItem.h"

#include "BoundedImage.h"
#include "ChangeNameDialog.h"
#include "ClipboardGuard.h"
#include "CommonUtils.h"
#include "ItemStore.h"
#include "PasswordEntry.h"
#include "RowContextMenu.h"
#include "RowPicture.h"
#include "UserPrompt.h"

#include <QDateTime>
#include <QFileInfo>
#include <QIcon>

namespace {
QString timeText(const QDateTime &time)
{
    return QStringLiteral("修改日期：") + CommonUtils::timeText(time);
}

// The stored thumbnail of a photo; the kind icon for every other item, or when it does not
// load. Thumbnails from a phone may claim any size: they are decoded at most at row size.
QPixmap itemPicture(const ItemRecord &record)
{
    // Made first because it serves two cases: items that are no photo, and photos whose thumbnail
    // turns out null below.
    const QPixmap icon(CommonUtils::fileKindIcon(record.type()));
    if (record.type() != ItemKind::Image)
        return icon;
    const QSize box(CommonUtils::rowThumbnailSide, CommonUtils::rowThumbnailSide);
    const QImage thumbnail =
        BoundedImage::fromData(QByteArray::fromBase64(record.image().toLatin1()), box);
    return thumbnail.isNull() ? icon : QPixmap::fromImage(thumbnail);
}
} // namespace

SingleFileListItem::SingleFileListItem(QWidget *parent)
    : QWidget(parent), ui(new Ui::SingleFileListItem)
{
    ui->setupUi(this);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            &SingleFileListItem::onCustomContextMenuRequested);
    connect(ui->tbRename, &QToolButton::clicked, this, &SingleFileListItem::renameItem);
    connect(ui->tbDelete, &QToolButton::clicked, this, &SingleFileListItem::deleteItem);
}

SingleFileListItem::~SingleFileListItem()
{
    delete ui;
}

// The row keeps ownership, and nothing replaces the record once it exists, so the pointer holds as
// long as the row does.
ItemRecord *SingleFileListItem::record()
{
    if (!m_record)
        m_record = std::make_unique<ItemRecord>();
    return m_record.get();
}

void SingleFileListItem::setFile(const QString &path)
{
    file = path;
}

QString SingleFileListItem::archiveFile() const
{
    return file;
}

void SingleFileListItem::setArchiveName(const QString &name)
{
    archiveName = name;
}

void SingleFileListItem::setKey(const QString &key)
{
    this->key = key;
}

QString SingleFileListItem::archiveKey() const
{
    return key;
}

// Kept as a plain pointer that the row never deletes. The open and delete signals pass it back, so
// it has to be set before either can tell the receiver which entry is meant.
void SingleFileListItem::setListItem(QListWidgetItem *item)
{
    m_listItem = item;
}

QListWidgetItem *SingleFileListItem::listItem() const
{
    return m_listItem;
}

void SingleFileListItem::refresh()
{
    // Tests the pointer instead of calling record(), which would create an empty record and draw
    // it.
    if (!m_record)
        return;
    // Whole units of 1024 bytes, rounded down but at least 1: 2500 bytes show as 2k, 300 bytes or
    // an empty item as 1k.
    ui->lbSize->setText(QStringLiteral("大小：%1k").arg(qMax<qint64>(1, m_record->size() / 1024)));
    showName();
    ui->lbTime->setText(timeText(m_record->lastTime()));
    RowPicture::show(ui->lbPic, itemPicture(*m_record));
}

void SingleFileListItem::showName()
{
    const QString name = record()->name();
    // An item a.txt from an archive named Work reads "a.txt  [Work]"; without an archive name it
    // is just a.txt.
    ui->lbName->setText(archiveName.isEmpty()
                            ? name
                            : name + QStringLiteral("  [") + archiveName + QLatin1Char(']'));
}

void SingleFileListItem::onCustomContextMenuRequested(QPoint)
{
    QVector<RowContextMenu::Entry> entries{
        {QStringLiteral("打开"), QStringLiteral(":/image/file.png"), [this] { openItem(); }}};
    // Added before the first separator, so that it stands in one group with the open entry. The
    // kind is looked up each time the menu is asked for.
    if (record()->type() == ItemKind::PasswordEntry)
        entries.append({QStringLiteral("复制密码"), QStringLiteral(":/image/clipboard-copy.png"),
                        [this] { copyPassword(); }});
    entries << RowContextMenu::separator()
            << RowContextMenu::Entry{QStringLiteral("重命名"), QString(), [this] { renameItem(); }}
            << RowContextMenu::separator()
            << RowContextMenu::Entry{QStringLiteral("删除"), QStringLiteral(":/image/delete.png"),
                                     [this] { deleteItem(); }};
    RowContextMenu::exec(this, entries);
}

// Read from the archive at the moment of copying, so the clipboard gets what is stored.
void SingleFileListItem::copyPassword()
{
    const QString content = ItemStore(file, key).text(record()->itemId());
    ClipboardGuard::instance()->copySecret(PasswordEntry::fromContent(content).password);
}

void SingleFileListItem::openItem()
{
    emit openParentFileItem(m_listItem);
}

void SingleFileListItem::deleteItem()
{
    emit needDeleteItem(m_listItem);
}

// Only the base name is offered for editing: the suffix, which decides the item's kind, is
// kept.
void SingleFileListItem::renameItem()
{
    ItemRecord *item = record();
    // The name is split at its last dot: a.tar.gz offers a.tar for editing and keeps gz, so typing
    // b gives b.gz. A name without a suffix gets no dot added.
    const QFileInfo oldName(item->name());
    const QString suffix = oldName.suffix().trimmed();
    ChangeNameDialog dialog(oldName.completeBaseName(), this);
    dialog.setWindowIcon(QIcon(CommonUtils::fileKindIcon(item->type())));
    if (UserPrompt::exec(&dialog) != QDialog::Accepted)
        return;

    QString newName = dialog.text();
    if (!suffix.isEmpty())
        newName += QLatin1Char('.') + suffix;
    // The row shows the new name only once the archive holds it.
    if (!ItemStore(file, key).rename(item->itemId(), newName).has_value()) {
        UserPrompt::critical(this, QStringLiteral("重命名"), QStringLiteral("文件重命名失败！"));
        return;
    }
    // The record changes in place, so only the name and time labels need setting; size and picture
    // depend on nothing that a rename touches.
    item->setName(newName);
    showName();
    ui->lbTime->setText(timeText(QDateTime::currentDateTime()));
    emit needRefreshArchiveInfo();
}
