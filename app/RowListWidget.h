#ifndef ROWLISTWIDGET_H
#define ROWLISTWIDGET_H

#include <QList>
#include <QListWidget>
#include <QPointer>

// A list whose entries carry row widgets, thousands of them, whose entries a search leaves
// out and brings back. Qt keeps every row widget shown and placed, hidden entries aside:
// showing a row widget again, or moving one among thousands of shown siblings, costs far
// longer than a keystroke when thousands of them change. Here only the row widgets in view
// are shown and placed; the others wait hidden and are placed when they come into view.
class RowListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit RowListWidget(QWidget *parent = nullptr);

    // Entries left out are collapsed to no height rather than hidden as Qt hides rows: Qt
    // looks every row up in a list of its hidden rows on every layout, which for thousands
    // of hidden rows alone takes longer than a keystroke. An entry of another list is
    // hidden the usual way.
    static void setEntryShown(QListWidgetItem *entry, bool shown);
    static bool isEntryShown(const QListWidgetItem *entry);

protected:
    void updateEditorGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    // Qt paints every entry whose place lies in the area, those left out too, and thousands
    // of them may lie in one place; here only the entries shown are painted.
    void paintEvent(QPaintEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    void showRowsInView();
    // The first row whose entry reaches below y; count() when there is none.
    int firstRowReaching(int y) const;
    void hideRowsOutside(const QList<QPointer<QWidget>> &inView);
    // The nearest shown entry from row on by step; an invalid index when there is none.
    QModelIndex shownFrom(int row, int step) const;

    // Shown row widgets; Qt shows the widgets of the rows added since the last placing too.
    QList<QPointer<QWidget>> shownRows;
    int firstAdded = -1;
    int lastAdded = -1;
};

#endif // ROWLISTWIDGET_H
