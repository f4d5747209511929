#ifndef ARCHIVELISTVIEW_H
#define ARCHIVELISTVIEW_H

#include <QListView>

class ArchiveModel;

// The archive list over its own ArchiveModel, painted by ArchiveDelegate. Its context menu asks
// for the commands on the archive of the row it was opened on, named by its file, and makes
// that row the current one.
class ArchiveListView : public QListView
{
    Q_OBJECT
public:
    explicit ArchiveListView(QWidget *parent = nullptr);

    ArchiveModel *archives() const;

signals:
    void renameRequested(const QString &fileName);
    void deleteRequested(const QString &fileName);
    void compressRequested(const QString &fileName);
    void restoreRequested(const QString &fileName);
    void exportRequested(const QString &fileName);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    ArchiveModel *archiveModel;
};

#endif // ARCHIVELISTVIEW_H
