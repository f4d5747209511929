#ifndef SYNCRUNWATCH_H
#define SYNCRUNWATCH_H

#include "Kinds.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>

class ServerService;
class SyncPlan;
class SyncRun;

// The one owner of the sync run: it alone starts and ends runs, whatever window is open. The
// comparison asks it to start one; the lock and the pairing ask it whether one is going and to
// end it. It follows each planned transfer to its outcome, relays the run's progress, and ends
// the run when the phone's poll finds nothing left (phoneFinished, from the sync service's
// syncFinished), when the desktop ends it, or when the phone has neither polled nor moved a
// chunk for silenceLimit. An ended run hands out nothing more, and what it handed out is no
// longer valid.
class SyncRunWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds defaultSilenceLimit{60};

    explicit SyncRunWatch(SyncRun &run,
                          std::chrono::milliseconds silenceLimit = defaultSilenceLimit,
                          QObject *parent = nullptr);

    // Ends any run going, then hands out the plan's transfers to the phone at phoneHost alone.
    void startRun(const SyncPlan &plan, const QString &phoneHost);
    bool isRunning() const;
    // Follows the reports of server's service.
    void follow(const ServerService &server);

public slots:
    void phoneFinished();
    // The desktop ends whatever run there is, as when it pairs again.
    void endRun();
    // The sync service's reports of the transfers of the run.
    void transferProgressed(qlonglong progress, const QString &fileName, int syncOperation);
    void archivePlaced(const QString &fileName);
    void archiveSent(const QString &fileName);
    void uploadFailed(const QString &fileName);
    void downloadFailed(const QString &fileName);

signals:
    void progressed(qlonglong progress, const QString &fileName, int syncOperation);
    // A transfer of the run ended, well or not: done of transfers have.
    void transfersDone(int done, int transfers);
    // The run is over, however it ended: nothing needs the key for it any more.
    void runEnded();
    // After runEnded: the display names of the planned transfers that did not succeed (empty
    // when every one did), and whether the run ended because its phone went silent.
    void runReported(const QStringList &failed, bool phoneSilent);

private:
    void settle(const QString &fileName, SyncOperation operation, bool succeeded);
    void finish(bool phoneSilent);
    void checkSilence();

    SyncRun &run;
    const std::chrono::milliseconds silenceLimit;
    QTimer timer;
    // The run's transfers not settled yet, and the display names of all it planned.
    QMap<QString, SyncOperation> unsettled;
    QMap<QString, QString> names;
    QStringList failed;
    int transfers = 0;
};

#endif // SYNCRUNWATCH_H
