#ifndef ROWWIDGETDELEGATE_H
#define ROWWIDGETDELEGATE_H

#include <QStyledItemDelegate>

// Item delegate of lists whose entries carry row widgets: a row widget fills its entry's rect.
// The list places the row widgets in view again on each relayout; the standard delegate asks
// the (style-sheet) style for each one's text rect, which dominates listing a long archive.
class RowWidgetDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
};

#endif // ROWWIDGETDELEGATE_H
