#ifndef ARCHIVERECORD_H
#define ARCHIVERECORD_H

#include "Kinds.h"

#include <QDateTime>
#include <QSharedPointer>
#include <QString>

// One archive file on one side, desktop or phone. Held by shared reference so that a row
// showing it stays valid after the catalogue has replaced its lists.
class ArchiveRecord
{
public:
    QString fileName() const { return m_fileName; }
    // Keeps only the final path component, so full or phone-side paths may be passed.
    void setFileName(const QString &fileName);
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QDateTime lastTime() const { return m_lastTime; }
    void setLastTime(const QDateTime &lastTime) { m_lastTime = lastTime; }
    qint64 size() const { return m_size; }
    void setSize(qint64 size) { m_size = size; }
    int itemCount() const { return m_itemCount; }
    void setItemCount(int itemCount) { m_itemCount = itemCount; }
    QString image() const { return m_image; }
    void setImage(const QString &image) { m_image = image; }
    int needSyn() const { return m_needSyn; }
    void setNeedSyn(int needSyn) { m_needSyn = needSyn; }
    ArchiveKind type() const { return m_type; }
    void setType(ArchiveKind type) { m_type = type; }

private:
    QString m_fileName;
    QString m_name;
    QDateTime m_lastTime;
    qint64 m_size = 0;
    int m_itemCount = 0;
    QString m_image;
    int m_needSyn = 0;
    ArchiveKind m_type = ArchiveKind::Password;
};

using ArchiveRecordPtr = QSharedPointer<ArchiveRecord>;

#endif // ARCHIVERECORD_H
