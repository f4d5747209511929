#ifndef IDLEWATCHER_H
#define IDLEWATCHER_H

#include <QElapsedTimer>
#include <QObject>
#include <chrono>

class QTimer;

// Tells when the user has left the program alone for a while: no key, mouse button, mouse
// movement, wheel or touch input to any of its windows. It counts from its creation; while
// disabled it does not count, and enabling it starts the count afresh. After idle() the next
// input starts a new count.
class IdleWatcher : public QObject
{
    Q_OBJECT
public:
    // 0 seconds: never idle.
    explicit IdleWatcher(int seconds, QObject *parent = nullptr);
    explicit IdleWatcher(std::chrono::milliseconds interval, QObject *parent = nullptr);

    void setEnabled(bool enabled);

signals:
    void idle();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restartCount();
    void checkIdle();

    const std::chrono::milliseconds interval;
    QTimer *timer;
    QElapsedTimer sinceInput;
    bool enabled = true;
};

#endif // IDLEWATCHER_H
