#ifndef SYNCRUNWATCH_H
#define SYNCRUNWATCH_H

#include <QObject>
#include <QTimer>
#include <chrono>

class SyncRun;

// Ends the sync run, whether or not its comparison window is still open: when the phone's poll
// finds nothing left (phoneFinished, from the sync service's syncFinished), or when the phone
// has neither polled nor moved a chunk for silenceLimit. An ended run hands out nothing more,
// and what it handed out is no longer valid.
class SyncRunWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds defaultSilenceLimit{60};

    explicit SyncRunWatch(SyncRun &run,
                          std::chrono::milliseconds silenceLimit = defaultSilenceLimit,
                          QObject *parent = nullptr);

public slots:
    void phoneFinished();
    // The desktop ends whatever run there is, as when it pairs again.
    void endRun();

signals:
    // The run is over, however it ended; a lock that waited for it may happen now.
    void runEnded();
    // After runEnded: the run ended because its phone went silent.
    void runAbandoned();

private:
    void checkSilence();

    SyncRun &run;
    const std::chrono::milliseconds silenceLimit;
    QTimer timer;
};

#endif // SYNCRUNWATCH_H
