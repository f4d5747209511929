#include "ItemDropTarget.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

ItemDropTarget::ItemDropTarget(QWidget *area) : QObject(area)
{
    area->setAcceptDrops(true);
    area->installEventFilter(this);
}

bool ItemDropTarget::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        return acceptFiles(static_cast<QDropEvent *>(event));
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!acceptFiles(drop))
            return false;
        const QStringList paths = localFiles(drop->mimeData());
        QTimer::singleShot(0, this, [this, paths] { emit filesDropped(paths); });
        return true;
    }
    default:
        return false;
    }
}

// Drags without local files (text, the list's own rows) go on to the widget as usual. The
// files are only ever copied: a source told of a move would delete its originals.
bool ItemDropTarget::acceptFiles(QDropEvent *event)
{
    if (!(event->possibleActions() & Qt::CopyAction) || localFiles(event->mimeData()).isEmpty())
        return false;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

QStringList ItemDropTarget::localFiles(const QMimeData *data)
{
    QStringList paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}
