#ifndef ARCHIVELISTVIEW_H
#define ARCHIVELISTVIEW_H

#include <QListView>

class ArchiveModel;

// The archive list over its own ArchiveModel, painted by ArchiveDelegate. Its context menu asks
// for the commands on the row it was opened on, made the current row first: the commands act
// on the current row.
class ArchiveListView : public QListView
{
    Q_OBJECT
public:
    explicit ArchiveListView(QWidget *parent = nullptr);

    ArchiveModel *archives() const;

signals:
    void renameRequested();
    void deleteRequested();
    void compressRequested();
    void restoreRequested();
    void exportRequested();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    ArchiveModel *archiveModel;
};

#endif // ARCHIVELISTVIEW_H
