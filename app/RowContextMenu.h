#ifndef ROWCONTEXTMENU_H
#define ROWCONTEXTMENU_H

#include <QString>
#include <QVector>
#include <functional>

class QWidget;

// The context menu of a list row: built on request, shown modally at the mouse cursor and
// destroyed with its actions when it closes.
class RowContextMenu
{
public:
    struct Entry
    {
        QString text; // empty: a separator
        QString icon; // resource path, or empty for no icon
        std::function<void()> onTriggered;
    };

    static Entry separator() { return {}; }
    static void exec(QWidget *row, const QVector<Entry> &entries);
};

#endif // ROWCONTEXTMENU_H
