#ifndef TRANSFERGRANTS_H
#define TRANSFERGRANTS_H

#include "Kinds.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QString>
#include <chrono>
#include <string>
#include <utility>

// The transfers handed out to phones by their polls. The transfer calls carry no token, so a
// transfer is accepted only when it matches an instruction given to the same address, and
// each instruction can be used once, in the sync run it was given in (SyncRun::number). An
// instruction left unused for lifetime lapses, so a grant never outlives the moment the phone was
// meant to act on it; a lapsed one is still reported as unused when its run ends.
class TransferGrants
{
public:
    static constexpr std::chrono::minutes defaultLifetime{3};

    explicit TransferGrants(std::chrono::milliseconds lifetime = defaultLifetime);

    // peer is the text of ServerContext::peer(); only its host part is kept.
    void grant(const QString &fileName, SyncOperation operation, const std::string &peer,
               quint64 run);
    // Removes and reports the matching grant of run that has not lapsed; false when there is
    // none.
    bool take(const QString &fileName, SyncOperation operation, const std::string &peer,
              quint64 run);
    // True while peer's host holds a grant of operation in run that has not lapsed: only then
    // may one of its calls wait for the message that names the archive.
    bool awaits(SyncOperation operation, const std::string &peer, quint64 run) const;
    // Withdraws every grant: the sync run they belong to is over.
    void clear();
    // Withdraws every grant and returns those of run that were never taken, lapsed ones too:
    // the transfers that run handed out and that never happened.
    QList<std::pair<QString, SyncOperation>> withdrawUnused(quint64 run);

    // The host of a gRPC peer text ("ipv4:1.2.3.4:5", "ipv6:%5B::1%5D:5"), IPv4-mapped
    // addresses written as IPv4. Text that is not an IP peer is returned unchanged.
    static QString peerHost(const std::string &peer);

private:
    struct Grant
    {
        QString fileName;
        SyncOperation operation;
        QString host;
        quint64 run;
        QDeadlineTimer lapse;
    };

    static bool isLive(const Grant &entry, const QString &host, quint64 run);

    const std::chrono::milliseconds lifetime;
    mutable QMutex lock;
    QList<Grant> grants;
};

#endif // TRANSFERGRANTS_H
