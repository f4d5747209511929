#ifndef ARCHIVESLISTITEM_H
#define ARCHIVESLISTITEM_H

#include "ArchiveRecord.h"

#include <QPoint>
#include <QWidget>

namespace Ui {
class ArchivesListItem;
}

// One row of the archive list: kind icon, name with item count, size and time. Its context
// menu only asks for the archive commands; the main window carries them out.
class ArchivesListItem : public QWidget
{
    Q_OBJECT
public:
    explicit ArchivesListItem(QWidget *parent = nullptr);
    ~ArchivesListItem() override;

    // Keeps a reference to the record, so it outlives a catalogue that replaces its lists.
    void setRecord(const ArchiveRecordPtr &record);
    ArchiveRecordPtr record() const;
    void refresh();

signals:
    void renameItem();
    void deleteItem();
    void compressItem();
    void restoreItem();
    void exportItem();

public slots:
    void onCustomContextMenuRequested(QPoint pos);

private:
    Ui::ArchivesListItem *ui;
    ArchiveRecordPtr m_record;
};

#endif // ARCHIVESLISTITEM_H
