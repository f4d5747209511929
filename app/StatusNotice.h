#ifndef STATUSNOTICE_H
#define STATUSNOTICE_H

#include <QLabel>

class QTimer;

// A status-bar label for passing notices (search matches, clipboard copies). It takes their
// place beside the bar's lasting labels instead of covering them as a temporary message would.
class StatusNotice : public QLabel
{
    Q_OBJECT
public:
    explicit StatusNotice(QWidget *parent = nullptr);

public slots:
    // A timeout above 0 clears the notice after that many milliseconds.
    void showMessage(const QString &text, int timeout = 0);
    void clearMessage();

private:
    QTimer *expiry;
};

#endif // STATUSNOTICE_H
