/*
 * Draws the rows of the item list and turns clicks on their two painted buttons into signals.
 * paint lays down the background first, then the picture, the texts and the buttons, with the
 * values read through the index's roles. The buttons are not widgets: static functions compute
 * their places from the row's rect, and painting and click handling both call these, so what is
 * drawn and what reacts stay together. Decoded thumbnails are kept in a cache between paints,
 * which spares a repaint the decoding while the entry lasts.
 */
#include "ItemDelegate.h"

#include "BoundedImage.h"
#include "ItemModel.h"
#include "KindIcons.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>

namespace {
const int margin = 6;
const int pictureSide = 32;
// Comes to 59: 12 pixels of margin, 32 of picture and 15 of gap.
const int textLeft = 2 * margin + pictureSide + 9 + 3 + 3;
const QSize buttonSize(40, 30);
const QSize buttonIconSize(16, 16);
// Thumbnails of about two screens of rows.
const int cachedThumbnails = 64;

} // namespace

ItemDelegate::ItemDelegate(QObject *parent) : RowDelegate(parent), thumbnails(cachedThumbnails) {}

QSize ItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

QRect ItemDelegate::pictureRect(const QRect &row)
{
    // In a 70 pixel row that starts at 0 the centre is 34, so the picture covers 18 to 49.
    return {row.left() + 2 * margin, row.center().y() - pictureSide / 2, pictureSide, pictureSide};
}

QRect ItemDelegate::deleteButtonRect(const QRect &row)
{
    // QRect::right() is the last pixel inside the rect: a row 300 wide from 0 gives 299 - 12 - 40
    // = 247 as the left edge.
    return {QPoint(row.right() - 2 * margin - buttonSize.width(), row.top() + margin + 3),
            buttonSize};
}

QRect ItemDelegate::renameButtonRect(const QRect &row)
{
    // Derived from the delete button, so the two move together: a left edge of 247 becomes 204,
    // which leaves 3 pixels between them.
    return deleteButtonRect(row).translated(-buttonSize.width() - 3, 0);
}

void ItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    paintBackground(painter, option, index);

    const QRect box = pictureRect(option.rect);
    // The proportions are kept, so the result may not fill the box and is centred in it: 64 by 48
    // becomes 32 by 24 and is drawn 4 pixels down.
    const QPixmap shown = picture(index).scaled(box.size(), Qt::KeepAspectRatio);
    painter->drawPixmap(box.left() + (box.width() - shown.width()) / 2,
                        box.top() + (box.height() - shown.height()) / 2, shown);
    paintTexts(painter, option, index);
    paintButton(painter, option, renameButtonRect(option.rect), QStringLiteral(":/image/file.png"));
    paintButton(painter, option, deleteButtonRect(option.rect),
                QStringLiteral(":/image/delete.png"));
}

// The name fills the upper two thirds beside the buttons, size and time the lower third.
void ItemDelegate::paintTexts(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    const QRect inner = option.rect.adjusted(textLeft, margin + 3, -2 * margin, -margin - 3);
    const int nameHeight = inner.height() * 2 / 3;
    // In a 70 pixel row the name gets 34 of the 52 inner pixels and the details begin at 43, below
    // the buttons' last pixel at 38. So only the name has to stop short of the buttons.
    const QRect nameRect(inner.left(), inner.top(),
                         renameButtonRect(option.rect).left() - 3 - inner.left(), nameHeight);
    const QRect detailRect(inner.left(), inner.top() + nameHeight, inner.width(),
                           inner.height() - nameHeight);
    // The buttons are drawn with the same painter afterwards, so pen and font must be put back.
    painter->save();
    painter->setPen(option.palette.color(QPalette::Text));
    painter->setFont(rowFont(12));
    const QString name = index.data(Qt::DisplayRole).toString();
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(name, Qt::ElideRight, nameRect.width()));
    painter->setFont(rowFont(10));
    const QString size = index.data(ItemModel::SizeTextRole).toString();
    painter->drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter, size);
    const int timeLeft = detailRect.width() / 3;
    painter->drawText(detailRect.adjusted(timeLeft, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(ItemModel::TimeTextRole).toString());
    painter->restore();
}

void ItemDelegate::paintButton(QPainter *painter, const QStyleOptionViewItem &option,
                               const QRect &rect, const QString &icon)
{
    if (option.state & QStyle::State_MouseOver) {
        // The state only tells that the mouse is over the row; which button it is over comes from
        // the cursor's position.
        const QPoint cursor =
            option.widget ? option.widget->mapFromGlobal(QCursor::pos()) : QPoint();
        if (rect.contains(cursor))
            painter->fillRect(rect, option.palette.color(QPalette::Midlight));
    }
    // QRect::center() rounds down for even sizes, hence the 1 less: a button from 247 to 286 has
    // its centre at 266, and the icon covers 259 to 274, with 12 pixels free on either side.
    const QRect iconRect(
        rect.center() - QPoint(buttonIconSize.width() / 2 - 1, buttonIconSize.height() / 2 - 1),
        buttonIconSize);
    QIcon(icon).paint(painter, iconRect);
}

// A photo's stored thumbnail, decoded at most at row size since a phone may claim any size;
// the kind icon for every other item and for a thumbnail that does not load.
QPixmap ItemDelegate::picture(const QModelIndex &index) const
{
    const QString thumbnail = index.data(ItemModel::ThumbnailRole).toString();
    const QPixmap icon(KindIcons::fileKindIcon(ItemKind(index.data(ItemModel::KindRole).toInt())));
    if (thumbnail.isEmpty())
        return icon;
    // A null pixmap in the cache marks data that did not load, so it is not decoded again at each
    // paint.
    if (const QPixmap *cached = thumbnails.object(thumbnail))
        return cached->isNull() ? icon : *cached;
    const QSize box(BoundedImage::rowThumbnailSide, BoundedImage::rowThumbnailSide);
    auto *decoded = new QPixmap(QPixmap::fromImage(
        BoundedImage::fromData(QByteArray::fromBase64(thumbnail.toLatin1()), box)));
    // The cache takes ownership. Each entry costs 1 of the 64 allowed, so the new one is not
    // refused and the pointer can still be read below.
    thumbnails.insert(thumbnail, decoded);
    return decoded->isNull() ? icon : *decoded;
}

bool ItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                               const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *click = static_cast<QMouseEvent *>(event);
        if (click->button() == Qt::LeftButton) {
            // The release alone decides, wherever the button was pressed. Returning right after
            // the signal keeps the index from being used once a slot may have changed the model.
            if (renameButtonRect(option.rect).contains(click->pos())) {
                emit renameClicked(index);
                return true;
            }
            if (deleteButtonRect(option.rect).contains(click->pos())) {
                emit deleteClicked(index);
                return true;
            }
        }
    }
    return RowDelegate::editorEvent(event, model, option, index);
}
