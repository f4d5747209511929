/*
 * Shows a text and lets one single-shot timer clear it. Each message restarts or stops that timer,
 * so an earlier timeout cannot cut a later message short.
 */
#include "StatusNotice.h"

#include <QTimer>

StatusNotice::StatusNotice(QWidget *parent) : QLabel(parent), expiry(new QTimer(this))
{
    setObjectName(QStringLiteral("noticeLabel"));
    // Names in notices come from archives and files.
    setTextFormat(Qt::PlainText);
    expiry->setSingleShot(true);
    connect(expiry, &QTimer::timeout, this, &StatusNotice::clearMessage);
}

void StatusNotice::showMessage(const QString &text, int timeout)
{
    setText(text);
    if (timeout > 0)
        expiry->start(timeout);
    else
        expiry->stop();
}

void StatusNotice::clearMessage()
{
    expiry->stop();
    clear();
}
