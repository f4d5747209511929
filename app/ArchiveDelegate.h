#ifndef ARCHIVEDELEGATE_H
#define ARCHIVEDELEGATE_H

#include "RowDelegate.h"

// Paints a row of the archive list: the kind icon, the name with its item count, and below
// them size and time; 90 pixels high. A text too long for the row ends in "…".
class ArchiveDelegate : public RowDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 90;

    using RowDelegate::RowDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The narrowest row that shows a time whole, the widest of its lines but a long name.
    static int wholeRowWidth();
    // Where a row's picture lies within the row's rect.
    static QRect pictureRect(const QRect &row);
    // The texts of the row as they fit in a row rect that wide: name, size and time.
    static QStringList shownTexts(const QModelIndex &index, int rowWidth);
};

#endif // ARCHIVEDELEGATE_H
