/*
 * Lays out and draws one archive row from the model's roles: a picture on the left and three
 * left-aligned lines of text beside it. Painting and the static measuring functions share the same
 * constants and row fonts, so shownTexts() and pictureRect() report what paint() puts on the
 * screen. Changing a margin or the detail point size therefore also moves the width that
 * wholeRowWidth() asks for.
 */
#include "ArchiveDelegate.h"

#include "ArchiveModel.h"
#include "KindIcons.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
const int margin = 6;
const int pictureSide = 32;
// Two margins, the picture and a gap of 9 make 12 + 32 + 9 = 53 pixels, so a 300 pixel row leaves
// 300 - 53 - 6 = 241 for text.
const int textLeft = 2 * margin + pictureSide + 9;
const int namePoints = 12;
const int detailPoints = 10;
// The widest time a row shows, every digit a wide one.
const QString widestTime = QStringLiteral("修改日期：2000-12-28 23:58:58");

int textWidth(int rowWidth)
{
    return rowWidth - textLeft - margin;
}

QString elided(const QString &text, int points, int width)
{
    return QFontMetrics(RowDelegate::rowFont(points)).elidedText(text, Qt::ElideRight, width);
}
} // namespace

QSize ArchiveDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight};
}

int ArchiveDelegate::wholeRowWidth()
{
    return textLeft + QFontMetrics(rowFont(detailPoints)).horizontalAdvance(widestTime) + margin;
}

QRect ArchiveDelegate::pictureRect(const QRect &row)
{
    return {row.left() + 2 * margin, row.center().y() - pictureSide / 2, pictureSide, pictureSide};
}

QStringList ArchiveDelegate::shownTexts(const QModelIndex &index, int rowWidth)
{
    const int width = textWidth(rowWidth);
    return {elided(index.data(Qt::DisplayRole).toString(), namePoints, width),
            elided(index.data(ArchiveModel::SizeTextRole).toString(), detailPoints, width),
            elided(index.data(ArchiveModel::TimeTextRole).toString(), detailPoints, width)};
}

// The name takes the upper half of the row, size and time a quarter each.
void ArchiveDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    paintBackground(painter, option, index);

    const auto kind = ArchiveKind(index.data(ArchiveModel::KindRole).toInt());
    painter->drawPixmap(pictureRect(option.rect), QPixmap(KindIcons::archiveKindIcon(kind, true)));

    const QStringList texts = shownTexts(index, option.rect.width());
    const QRect inner = option.rect.adjusted(textLeft, margin, -margin, -margin);
    // In a 90 pixel row the inner height is 78 and a quarter 19, so the lines get 38, 19 and 19
    // pixels; the 2 lost to integer division stay empty at the bottom.
    const int quarter = inner.height() / 4;
    const QRect lines[] = {QRect(inner.left(), inner.top(), inner.width(), 2 * quarter),
                           QRect(inner.left(), inner.top() + 2 * quarter, inner.width(), quarter),
                           QRect(inner.left(), inner.top() + 3 * quarter, inner.width(), quarter)};
    // The view uses the same painter for other rows, so pen and font are put back afterwards.
    painter->save();
    painter->setPen(option.palette.color(QPalette::Text));
    for (int line = 0; line < 3; ++line) {
        painter->setFont(rowFont(line == 0 ? namePoints : detailPoints));
        painter->drawText(lines[line], Qt::AlignLeft | Qt::AlignVCenter, texts.at(line));
    }
    painter->restore();
}
