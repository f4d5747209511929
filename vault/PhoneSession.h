#ifndef PHONESESSION_H
#define PHONESESSION_H

#include "ArchiveRecord.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

// What the desktop knows of the paired phone: the tokens the pairing dialog showed, the
// phone's last archive list, its token, whether that list carried a key and the address it
// came from. Written from the sync service's threads; every member is guarded by a lock held
// for one operation only.
class PhoneSession
{
public:
    QString token() const;
    void setToken(const QString &token);
    // Whether the phone's last list carried a key: without one pairing does not complete. The
    // text itself decides nothing else (archives move under the setting's key), so it is not
    // kept.
    bool phoneHasKey() const;
    void setPhoneHasKey(bool hasKey);
    // The host address the last accepted list came from; empty before the first.
    QString phoneHost() const;
    void setPhoneHost(const QString &host);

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
    QString m_phoneHost;
    QList<ArchiveRecordPtr> m_phoneArchives;
    QStringList m_pairingTokens;
};

#endif // PHONESESSION_H
