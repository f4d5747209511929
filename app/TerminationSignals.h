#ifndef TERMINATIONSIGNALS_H
#define TERMINATIONSIGNALS_H

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGHUP and SIGINT into the signal received() in the event loop, so that a
// program told to end by the system, its terminal or the logout ends the normal way and its
// clean-up runs. A signal handler may do next to nothing: it writes a byte into a pipe, whose
// other end the event loop watches. One object at a time; the default handling comes back
// when it is destroyed.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received();

private:
    static void handle(int signal);
    void takeSignals();

    QSocketNotifier *notifier = nullptr;
};

#endif // TERMINATIONSIGNALS_H
