#ifndef PHONESESSION_H
#define PHONESESSION_H

#include "ArchiveRecord.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

// What the desktop knows of the paired phone: the tokens the pairing dialog showed, the
// phone's last archive list, its token and the key that list carried. Written from the
// sync service's threads; every member is guarded by a lock held for one operation only.
class PhoneSession
{
public:
    QString token() const;
    void setToken(const QString &token);
    // The key of the phone's archives, from its last archive list; empty when it sent none.
    // Without one pairing does not complete. Archives move to and from the phone under this
    // key, while the desktop keeps its own under its own key.
    QString phoneKey() const;
    void setPhoneKey(const QString &key);
    bool phoneHasKey() const;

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
    QString m_phoneKey;
    QList<ArchiveRecordPtr> m_phoneArchives;
    QStringList m_pairingTokens;
};

#endif // PHONESESSION_H
