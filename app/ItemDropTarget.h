#ifndef ITEMDROPTARGET_H
#define ITEMDROPTARGET_H

#include <QObject>
#include <QStringList>

class QDropEvent;
class QMimeData;
class QWidget;

// Lets the desktop's files be dropped on a widget (the item list's viewport): drags that
// carry local files are accepted; a drop reports the files' paths once the drop itself has
// ended, so the source program is not kept waiting while they are added.
class ItemDropTarget : public QObject
{
    Q_OBJECT
public:
    explicit ItemDropTarget(QWidget *area);

signals:
    void filesDropped(const QStringList &paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QStringList localFiles(const QMimeData *data);
    static bool acceptFiles(QDropEvent *event);
};

#endif // ITEMDROPTARGET_H
