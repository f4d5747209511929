#ifndef ROWLISTWIDGET_H
#define ROWLISTWIDGET_H

#include <QListWidget>

// A list whose entries carry row widgets, thousands of them, whose entries a search leaves
// out and brings back. Qt keeps every row widget shown and placed, hidden entries aside:
// showing a row widget again, or moving one among thousands of shown siblings, costs far
// longer than a keystroke when thousands of them change. Here only the row widgets in view
// are shown and placed; the others wait hidden and are placed when they come into view.
class RowListWidget : public QListWidget
{
    Q_OBJECT
public:
    using QListWidget::QListWidget;

    // Entries left out are collapsed to no height rather than hidden as Qt hides rows: Qt
    // looks every row up in a list of its hidden rows on every layout, which for thousands
    // of hidden rows alone takes longer than a keystroke. An entry of another list is
    // hidden the usual way.
    static void setEntryShown(QListWidgetItem *entry, bool shown);
    static bool isEntryShown(const QListWidgetItem *entry);

protected:
    void updateEditorGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    void showRowsInView();
    // The nearest shown entry from row on by step; an invalid index when there is none.
    QModelIndex shownFrom(int row, int step) const;
};

#endif // ROWLISTWIDGET_H
