/*
 * Gives list rows a shared style sheet and font, and paints a row's background apart from its
 * contents.
 */
#include "RowDelegate.h"

#include <QApplication>

const char *const RowDelegate::listStyle =
    "QListView::item:hover{background:lightblue; }"
    "QListView::item:selected{background:skyblue; color:red; }"
    "QListView::item:selected:!active{border-width:0px; background:lightgray; }";

QFont RowDelegate::rowFont(int points)
{
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(points);
    return font;
}

void RowDelegate::paintBackground(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // initStyleOption() has just filled in the index's text and icon; cleared, they leave the
    // panel alone to be drawn.
    background.text.clear();
    background.icon = QIcon();
    const QWidget *view = option.widget;
    // The view's own style is the one that knows a style sheet set on it.
    QStyle *style = view ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, view);
}
