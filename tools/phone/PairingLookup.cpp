/*
 * Looks up a token at the pairing service in two stages: addresses() splits the base URL, sends
 * one HTTP GET, and hands the body and status to parseReply(), which turns the JSON into a list.
 * Both report failure the same way, through an empty list with error filled in. On success error
 * is left untouched, so a caller should test the list and not the text.
 */
#include "PairingLookup.h"

#include "JsonObjectText.h"

#include <QJsonObject>
#include <QUrl>
#include <httplib.h>

QStringList PairingLookup::addresses(const QString &baseUrl, const QString &token, QString &error)
{
    const QUrl base(baseUrl);
    if (!base.isValid() || base.scheme().isEmpty() || base.host().isEmpty()) {
        error = QStringLiteral("invalid pairing service address: ") + baseUrl;
        return {};
    }
    const QString origin = base.toString(QUrl::RemoveUserInfo | QUrl::RemovePath |
                                         QUrl::RemoveQuery | QUrl::RemoveFragment);
    QString path = base.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // Encoding keeps a "&", "+" or "#" in the token from being read as part of the query's syntax.
    path += QStringLiteral("syncData/lookup?token=") + QUrl::toPercentEncoding(token);

    httplib::Client client(origin.toStdString());
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    const httplib::Result result = client.Get(path.toStdString().c_str());
    if (!result) {
        error = QStringLiteral("pairing service unreachable: ") +
                QString::fromStdString(httplib::to_string(result.error()));
        return {};
    }
    return parseReply(result->body, result->status, error);
}

QStringList PairingLookup::parseReply(const std::string &body, int httpStatus, QString &error)
{
    const QJsonObject reply = JsonObjectText::parse(QByteArray::fromStdString(body));
    if (reply.isEmpty()) {
        error = QStringLiteral("pairing service answered HTTP %1 without JSON").arg(httpStatus);
        return {};
    }
    // A missing or non-numeric errorcode reads as -1 and so counts as a refusal; the HTTP status
    // plays no part in this decision.
    if (reply.value(QStringLiteral("errorcode")).toInt(-1) != 0) {
        error = QStringLiteral("pairing service refused: ") +
                reply.value(QStringLiteral("message")).toString();
        return {};
    }
    QStringList found;
    const QString list =
        reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("ip")).toString();
    for (const QString &address : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!address.trimmed().isEmpty())
            found.append(address.trimmed());
    }
    if (found.isEmpty())
        error = QStringLiteral("pairing service gave no address");
    return found;
}
