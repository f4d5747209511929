/*
 * Gives a row widget its entry's whole rect without consulting the style.
 */
#include "RowWidgetDelegate.h"

#include <QWidget>

void RowWidgetDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                             const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}
