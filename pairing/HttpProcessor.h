#ifndef HTTPPROCESSOR_H
#define HTTPPROCESSOR_H

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QWidget;

// Posts JSON to the pairing service and hands each successful reply back with the tag of
// the latest post. Failures only reach the debug log.
class HttpProcessor : public QObject
{
    Q_OBJECT
public:
    explicit HttpProcessor(QObject *parent);

    void postJson(const QString &body, const QString &path, const QString &tag);

    // IPv4 addresses of the interfaces a phone on the local network can reach, comma-separated.
    static QString localIpAddresses();

signals:
    void replyResult(QString bodyStr, QString tag);

public slots:
    void finishedSlot(QNetworkReply *reply);

private:
    QNetworkAccessManager *manager;
    QString tag;
};

// The token of a "prepareSync" reply, or "" when there is none; a refusal that carries a
// message is shown to the user first.
QString parseToken(const QString &bodyStr, QWidget *parent);

#endif // HTTPPROCESSOR_H
