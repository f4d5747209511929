#ifndef ROWDELEGATE_H
#define ROWDELEGATE_H

#include <QFont>
#include <QStyledItemDelegate>

// What the rows of the window's two lists share: their hover and selection colours, their
// background as the style paints it, and their font.
class RowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The lists' style sheet: hovered rows light blue, the selected one sky blue, grey when the
    // list has no focus.
    static const char *const listStyle;

    using QStyledItemDelegate::QStyledItemDelegate;

    static QFont rowFont(int points);

protected:
    // The row's background as the style paints it for hover and selection, without its text.
    void paintBackground(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const;
};

#endif // ROWDELEGATE_H
