#ifndef PRIVATEBUS_H
#define PRIVATEBUS_H

#include <QProcess>
#include <QString>

// A D-Bus daemon of the test's own, so that no test reaches the desktop's buses. It ends with
// the object, and with the test when the test is killed.
class PrivateBus : public QProcess
{
public:
    ~PrivateBus() override;

    // Starts the daemon; false (with why in error) when it did not start.
    bool start(QString &error);
    QString address() const { return m_address; }

protected:
    void setupChildProcess() override;

private:
    QString m_address;
};

#endif // PRIVATEBUS_H
