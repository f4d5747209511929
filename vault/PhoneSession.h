#ifndef PHONESESSION_H
#define PHONESESSION_H

#include "ArchiveRecord.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

// What the desktop knows of the paired phone: the tokens the pairing dialog showed, the
// phone's last archive list, its token and whether that list carried a key. Written from the
// sync service's threads; every member is guarded by a lock held for one operation only.
class PhoneSession
{
public:
    QString token() const;
    void setToken(const QString &token);
    // Whether the phone's last archive list carried a key. That key lets pairing complete and
    // does nothing else: the desktop opens archives with its own key only.
    bool phoneHasKey() const;
    void setPhoneHasKey(bool hasKey);

    QList<ArchiveRecordPtr> phoneArchives() const;
    int indexOfArchive(const QString &fileName) const;
    void clearPhoneArchives();
    void appendPhoneArchive(const ArchiveRecordPtr &record);
    // Swaps in a whole new phone list, so that no reader sees a part of one.
    void replacePhoneArchives(const QList<ArchiveRecordPtr> &records);

    void addPairingToken(const QString &token);
    bool hasPairingToken(const QString &token) const;

private:
    mutable QMutex lock;
    QString m_token;
    bool m_phoneHasKey = false;
    QList<ArchiveRecordPtr> m_phoneArchives;
    QStringList m_pairingTokens;
};

#endif // PHONESESSION_H
