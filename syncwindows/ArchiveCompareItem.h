#ifndef ARCHIVECOMPAREITEM_H
#define ARCHIVECOMPAREITEM_H

#include "ArchiveRecord.h"
#include "Kinds.h"

#include <QWidget>

namespace Ui {
class ArchiveCompareItem;
}

// One row of the comparison: the phone's archive on the left, the desktop's on the right and
// the chosen direction between them. The row keeps its records alive, since a new phone list
// may replace the catalogue's records while it is shown.
class ArchiveCompareItem : public QWidget
{
    Q_OBJECT
public:
    explicit ArchiveCompareItem(QWidget *parent = nullptr);
    ~ArchiveCompareItem() override;

    // A null record leaves that side as the form shows it.
    void setPhoneArchive(const ArchiveRecordPtr &record);
    void setPcArchive(const ArchiveRecordPtr &record);
    // Shows the direction and highlights its source side; any other value is only stored.
    void setOperation(SyncOperation op);

    SyncOperation operation() const { return m_operation; }
    ArchiveRecordPtr phoneArchive() const { return m_phoneArchive; }
    ArchiveRecordPtr pcArchive() const { return m_pcArchive; }

private slots:
    void changeOperation();

private:
    struct Side;
    Side phoneSide() const;
    Side pcSide() const;

    Ui::ArchiveCompareItem *ui;
    SyncOperation m_operation;
    ArchiveRecordPtr m_phoneArchive;
    ArchiveRecordPtr m_pcArchive;
};

#endif // ARCHIVECOMPAREITEM_H
