/*
 * Stores only a path's last part; a path ending in a slash gives an empty name.
 */
#include "ArchiveRecord.h"

#include <QFileInfo>

void ArchiveRecord::setFileName(const QString &fileName)
{
    m_fileName = QFileInfo(fileName).fileName();
}
