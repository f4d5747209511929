#ifndef SYNCPLAN_H
#define SYNCPLAN_H

#include "ArchiveRecord.h"
#include "Kinds.h"

#include <QMap>
#include <QString>

// The transfers chosen in the comparison rows, gathered for the sync run's pending operations
// and for the question that lists them before a sync starts.
class SyncPlan
{
public:
    // Adds one row's choice. A row without records on either side counts but queues nothing;
    // SyncOperation::None and unknown values are skipped.
    void add(SyncOperation operation, const ArchiveRecordPtr &phoneArchive,
             const ArchiveRecordPtr &pcArchive);

    int total() const { return toPhone + toPc; }
    // Archive file name to operation.
    QMap<QString, SyncOperation> operations() const { return m_operations; }
    // Archive file name to the name the user knows it by: the sending side's, else the
    // receiving side's, else the file name.
    QMap<QString, QString> names() const { return m_names; }
    // The list of archives each side will have updated, ending in the question to start.
    QString question() const;

private:
    void queue(SyncOperation operation, const ArchiveRecordPtr &target,
               const ArchiveRecordPtr &source, QString &text);

    int toPhone = 0;
    int toPc = 0;
    QString phoneText;
    QString pcText;
    QMap<QString, SyncOperation> m_operations;
    QMap<QString, QString> m_names;
};

#endif // SYNCPLAN_H
