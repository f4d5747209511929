#ifndef ROWMENUDRIVER_H
#define ROWMENUDRIVER_H

#include <QContextMenuEvent>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// Opens a row's context menu as a right click would, reads its entries and clicks one.
namespace RowMenuDriver {
struct Shown
{
    QStringList entries; // texts in order; "-" for a separator
    QList<QImage> icons; // per entry, in the same order; a null image for none
    bool atCursor = false;
};

// Requests the context menu of row and clicks the entry with text (none when empty).
Shown open(QWidget *row, const QString &text);
// Sends a context menu event at pos of area (a list's viewport) and clicks as open() does.
Shown openAt(QWidget *area, const QPoint &pos, QContextMenuEvent::Reason reason,
             const QString &text);
// The picture of an icon resource as the driver reads menu icons; null for "".
QImage iconPicture(const QString &resource);
} // namespace RowMenuDriver

#endif // ROWMENUDRIVER_H
