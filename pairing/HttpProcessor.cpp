/*
 * Talks to the pairing service and reads its answers. postJson() returns at once; when the reply
 * has come in, the manager's finished signal leads to finishedSlot(), which emits the body with
 * the stored tag. Judging the body is left to the receiver, for which parseToken() takes the token
 * out of the JSON.
 */
#include "HttpProcessor.h"

#include "JsonObjectText.h"
#include "Settings.h"
#include "UserPrompt.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QtDebug>

HttpProcessor::HttpProcessor(QObject *parent)
    : QObject(parent), manager(new QNetworkAccessManager(this))
{
    connect(manager, &QNetworkAccessManager::finished, this, &HttpProcessor::finishedSlot);
}

void HttpProcessor::postJson(const QString &body, const QString &path, const QString &tag)
{
    this->tag = tag;
    // Base and path are simply joined, so the slash between them must come from one of the two.
    QNetworkRequest request(QUrl(Settings::cloudBaseUrl() + path, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    manager->post(request, body.toLatin1());
}

void HttpProcessor::finishedSlot(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        qDebug("handle errors here");
        // Reads 0 when the request failed before any HTTP response arrived.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        qDebug("found error ....code: %d %d\n", status, static_cast<int>(reply->error()));
        qDebug().noquote() << reply->errorString();
    } else {
        QByteArray body = reply->readAll();
        // Text ends at the first NUL: {"a":1} followed by a NUL and more bytes keeps its first 7
        // bytes.
        const int nul = body.indexOf('\0');
        if (nul >= 0)
            body.truncate(nul);
        emit replyResult(QString::fromUtf8(body), tag);
    }
    // Deferred because the reply is still in use by the signal being delivered.
    reply->deleteLater();
}

QString HttpProcessor::localIpAddresses()
{
    const QNetworkInterface::InterfaceFlags wanted =
        QNetworkInterface::IsUp | QNetworkInterface::IsRunning | QNetworkInterface::CanBroadcast |
        QNetworkInterface::CanMulticast;
    QString list;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        // All four wanted flags must be set; one missing is enough to skip the interface.
        if ((flags & wanted) != wanted || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // The comma goes before each address but the first, so with no match the list is
            // empty.
            if (!list.isEmpty())
                list += QLatin1Char(',');
            list += entry.ip().toString();
        }
    }
    return list;
}

QString parseToken(const QString &bodyStr, QWidget *parent)
{
    bool isObject = false;
    const QJsonObject reply = JsonObjectText::parse(bodyStr.toUtf8(), &isObject);
    if (!isObject)
        return QString();
    const QJsonValue code = reply.value(QStringLiteral("errorcode"));
    // A missing code, or one sent as the string "0", ends here without a message.
    if (!code.isDouble())
        return QString();
    // Compared as a number: a fractional or out-of-range code must not pass for success.
    if (code.toDouble() != 0) {
        const QJsonValue message = reply.value(QStringLiteral("message"));
        if (message.isString())
            UserPrompt::critical(parent, QStringLiteral("系统"), message.toString());
        return QString();
    }
    // When "data" is missing or no object, toObject() gives an empty object and the token lookup
    // finds nothing, so the check below covers both levels.
    const QJsonValue token =
        reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("token"));
    return token.isString() ? token.toString() : QString();
}
