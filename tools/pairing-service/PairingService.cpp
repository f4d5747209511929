/*
 * Turns HTTP requests into TokenRegistry calls and the results into JSON replies. install ties the
 * paths to handlers; prepareSync checks the posted address list and has the registry issue a token
 * for it, and lookup trades that token back for the list. Successes go through replyData and
 * refusals through replyError, both ending in replyJson, so status and content type are set in one
 * place. The handlers keep no state of their own between requests.
 */
#include "PairingService.h"

#include "JsonObjectText.h"
#include "TokenRegistry.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <httplib.h>

#include <utility>

namespace {
const char jsonType[] = "application/json; charset=utf-8";

void replyJson(httplib::Response &response, int status, const QJsonObject &reply)
{
    response.status = status;
    response.set_content(QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString(),
                         jsonType);
}

void replyData(httplib::Response &response, const char *key, const std::string &value)
{
    // The value is nested one level down, as in {"data":{"token":"..."},"errorcode":0}; refusals
    // carry "message" in place of "data".
    QJsonObject data;
    data.insert(QLatin1String(key), QString::fromStdString(value));
    replyJson(response, 200,
              QJsonObject{{QStringLiteral("errorcode"), PairingService::NoError},
                          {QStringLiteral("data"), data}});
}

// The desktop sends only dotted IPv4 addresses joined by commas.
bool isAddressList(const QString &text)
{
    for (const QChar c : text) {
        if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char(','))
            return false;
    }
    return true;
}
} // namespace

PairingService::PairingService(TokenRegistry &registry, std::string helpPage)
    : registry(registry), helpPage(std::move(helpPage))
{
}

void PairingService::install(httplib::Server &server)
{
    server.set_payload_max_length(maxBodyBytes);
    // The handlers keep a pointer to this object, so it has to outlive the server's use of them.
    server.Post("/kestrova/syncData/prepareSync",
                [this](const httplib::Request &request, httplib::Response &response) {
                    prepareSync(request, response);
                });
    server.Get("/kestrova/syncData/lookup",
               [this](const httplib::Request &request, httplib::Response &response) {
                   lookup(request, response);
               });
    server.Get("/zorvan/zorvan.html",
               [this](const httplib::Request &, httplib::Response &response) {
                   response.set_content(helpPage, "text/html; charset=utf-8");
               });
    // Failures the routes did not answer themselves (unknown path, oversized body, ...)
    // still get the JSON error reply.
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request &, httplib::Response &response) {
            // httplib also runs this handler for the 400 and 404 that lookup sets; their bodies
            // are already filled, so they are left as they are and keep their own errorcode.
            if (!response.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            if (response.status == 413)
                replyError(response, 413, BodyTooLarge, "请求内容过长");
            else
                replyError(response, response.status, UnsupportedRequest, "不支持的请求");
            return httplib::Server::HandlerResponse::Handled;
        }));
}

void PairingService::prepareSync(const httplib::Request &request, httplib::Response &response)
{
    bool isObject = false;
    const QJsonObject body =
        JsonObjectText::parse(QByteArray::fromStdString(request.body), &isObject);
    // A missing "ip" yields an undefined value, which the isString test refuses together with
    // numbers and arrays.
    const QJsonValue ip = body.value(QStringLiteral("ip"));
    // Refusals go out as 200 so that the desktop shows the message to the user.
    if (!isObject || !ip.isString() || !isAddressList(ip.toString())) {
        replyError(response, 200, MalformedRequest,
                   "请求格式错误：需要 JSON 对象 {\"ip\":\"以逗号分隔的 IPv4 地址\"}");
        return;
    }
    const std::string token = registry.issue(ip.toString().toStdString());
    if (token.empty()) {
        replyError(response, 200, TokenUnavailable, "暂时无法生成配对码，请稍后重试");
        return;
    }
    replyData(response, "token", token);
}

void PairingService::lookup(const httplib::Request &request, httplib::Response &response)
{
    // An absent parameter reads as an empty string, so both cases get the MissingToken reply.
    const std::string token = request.get_param_value("token");
    if (token.empty()) {
        replyError(response, 400, MissingToken, "缺少 token 参数");
        return;
    }
    const std::optional<std::string> addresses = registry.lookup(token);
    // The registry does not tell an expired token from one never issued, so both share this reply.
    // A hit does not use the token up: it can be looked up again until it expires or is pushed
    // out.
    if (!addresses) {
        replyError(response, 404, UnknownToken, "配对码不存在或已过期");
        return;
    }
    replyData(response, "ip", *addresses);
}

void PairingService::replyError(httplib::Response &response, int status, int errorCode,
                                const char *message)
{
    replyJson(response, status,
              QJsonObject{{QStringLiteral("errorcode"), errorCode},
                          {QStringLiteral("message"), QString::fromUtf8(message)}});
}
