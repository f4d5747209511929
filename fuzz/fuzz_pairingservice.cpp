// The pairing service's request handling, over real HTTP on loopback: raw requests, token
// requests with any body, and lookups of any token.
#include "FuzzSupport.h"
#include "PairingService.h"
#include "TokenRegistry.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <fuzzer/FuzzedDataProvider.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace {
int port = 0;

struct Reply
{
    int status = 0;
    QJsonObject json;
    bool isJsonObject = false;
};

// libFuzzer's timeout alarm interrupts blocking calls: those are simply made again.
void sendAll(int socket, const std::string &data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the service may close early on a bad request
        sent += size_t(n);
    }
}

QByteArray receiveAll(int socket)
{
    QByteArray data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return data;
        data.append(buffer, int(n));
    }
}

// Sends the request on a fresh connection and reads until the service closes it. A raw
// request may be incomplete, so its connection is half-closed at once: the service then ends
// it without waiting, and answers nothing even to a complete request (it takes a half-closed
// connection for a client that has gone), though its handlers still run.
QByteArray exchange(const std::string &request, bool halfClose)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    FuzzSupport::require(socket >= 0, "a socket can be made");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int connected = 0;
    do
        connected = ::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address);
    while (connected < 0 && errno == EINTR);
    FuzzSupport::require(connected == 0 || errno == EISCONN, "the service accepts connections");
    sendAll(socket, request);
    if (halfClose)
        ::shutdown(socket, SHUT_WR);
    const QByteArray answer = receiveAll(socket);
    // Reset instead of TIME_WAIT: a long run would otherwise use up the local ports.
    const linger reset{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(socket);
    return answer;
}

Reply parseReply(const QByteArray &answer)
{
    Reply reply;
    const int headerEnd = answer.indexOf("\r\n\r\n");
    FuzzSupport::require(answer.startsWith("HTTP/1.1 ") && headerEnd > 0,
                         "every request gets an HTTP answer");
    reply.status = answer.mid(9, 3).toInt();
    const QJsonDocument document = QJsonDocument::fromJson(answer.mid(headerEnd + 4));
    reply.isJsonObject = document.isObject();
    reply.json = document.object();
    return reply;
}

int errorCode(const Reply &reply)
{
    const QJsonValue code = reply.json.value(QStringLiteral("errorcode"));
    FuzzSupport::require(reply.isJsonObject && code.isDouble(),
                         "every API answer is a JSON object with an errorcode");
    if (code.toInt() != PairingService::NoError)
        FuzzSupport::require(!reply.json.value(QStringLiteral("message")).toString().isEmpty(),
                             "every refusal carries a message");
    return code.toInt();
}

QString dataValue(const Reply &reply, const char *key)
{
    return reply.json.value(QStringLiteral("data")).toObject().value(QLatin1String(key)).toString();
}

std::string post(const std::string &body)
{
    return "POST /kestrova/syncData/prepareSync HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Connection: close\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string lookup(const std::string &token)
{
    const QByteArray query = QUrl::toPercentEncoding(QByteArray::fromStdString(token));
    return "GET /kestrova/syncData/lookup?token=" + query.toStdString() +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

void checkLookup(const std::string &token)
{
    const Reply reply = parseReply(exchange(lookup(token), false));
    const int code = errorCode(reply);
    FuzzSupport::require((code == PairingService::NoError && reply.status == 200) ||
                             (code == PairingService::MissingToken && reply.status == 400) ||
                             (code == PairingService::UnknownToken && reply.status == 404),
                         "a lookup finds a token, or says it is missing or unknown");
}

// A token handed out is one the phone can look up, and it gives back nothing but addresses.
void checkTokenRequest(const std::string &body)
{
    const Reply reply = parseReply(exchange(post(body), false));
    const int code = errorCode(reply);
    if (code != PairingService::NoError) {
        FuzzSupport::require(reply.status == (code == PairingService::BodyTooLarge ? 413 : 200),
                             "refusals of token requests are shown to the user");
        return;
    }
    const QString token = dataValue(reply, "token");
    static const QRegularExpression tokenPattern(QStringLiteral("^[0-9A-F]{32}$"));
    FuzzSupport::require(tokenPattern.match(token).hasMatch(), "a token is 32 hex digits");
    const Reply found = parseReply(exchange(lookup(token.toStdString()), false));
    FuzzSupport::require(errorCode(found) == PairingService::NoError,
                         "a fresh token can be looked up");
    static const QRegularExpression addressPattern(QStringLiteral("^[0-9.,]*$"));
    FuzzSupport::require(addressPattern.match(dataValue(found, "ip")).hasMatch(),
                         "a lookup gives back only address characters");
}

void checkRawRequest(const std::string &request)
{
    const QByteArray answer = exchange(request, true);
    if (!answer.isEmpty())
        parseReply(answer);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::startApplication(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    static TokenRegistry registry(1024, std::chrono::seconds(900));
    static PairingService service(registry, "<html></html>");
    static httplib::Server server;
    service.install(server);
    port = server.bind_to_any_port("127.0.0.1");
    FuzzSupport::require(port > 0, "the service listens on loopback");
    // The socket already listens: connections made before the thread accepts them wait.
    std::thread([] { server.listen_after_bind(); }).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
        checkTokenRequest(input.ConsumeRemainingBytesAsString());
        break;
    case 1:
        checkLookup(input.ConsumeRemainingBytesAsString());
        break;
    default:
        checkRawRequest(input.ConsumeRemainingBytesAsString());
    }
    return 0;
}
