#ifndef ARCHIVEMODEL_H
#define ARCHIVEMODEL_H

#include "ArchiveRecord.h"

#include <QAbstractListModel>
#include <QVector>

// The archives of the archive list, as records shared with the catalogue, in the catalogue's
// order. A row shows its record as it is when the row is painted: the catalogue announces each
// change, and the model passes it on to the views.
class ArchiveModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        KindRole = Qt::UserRole + 1,
        FileNameRole,
        SizeTextRole,
        TimeTextRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    ArchiveRecordPtr record(int row) const;
    const QVector<ArchiveRecordPtr> &records() const;
    // The row of the archive file fileName; -1 when none.
    int rowOfFile(const QString &fileName) const;

    void reset(const QList<ArchiveRecordPtr> &records);
    void clear();
    void append(const ArchiveRecordPtr &record);
    void refreshFile(const QString &fileName);
    void removeFile(const QString &fileName);

private:
    QVector<ArchiveRecordPtr> rows;
};

#endif // ARCHIVEMODEL_H
