/*
 * Runs the pairing service as a real child process and checks it from outside over HTTP, raw
 * sockets and its command line. One shared process is started before the first test, and its port
 * and base address serve most tests. Tests that stop a service or need a new start launch their
 * own, because stopping the shared one would break those that follow. JSON requests go through a
 * helper that waits in a local event loop and returns a plain result, on which token requests
 * build. Bare sockets and client threads cover idle, half-finished and parallel connections.
 */
#include "HttpProcessor.h"
#include "TestFolders.h"
#include "TestHttpServer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <httplib.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {
// The macro has to expand to a string literal, because QStringLiteral accepts nothing else.
const QString servicePath = QStringLiteral(PAIRING_SERVICE_PATH);
// Ends after a header line without the blank line that closes an HTTP head, so the service has to
// go on waiting for the rest.
const QByteArray
    halfRequest("GET /kestrova/syncData/lookup?token=x HTTP/1.1\r\nHost: 127.0.0.1\r\n");
// Complete, and asks for the help page, whose closing html tag tells idleConnection that the
// answer has arrived.
const QByteArray wholeRequest("GET /zorvan/zorvan.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");

// Gives -1 when the body is not a JSON object or has no numeric errorcode, so a broken answer
// can't pass for 0, the success code.
int errorCodeOf(const std::string &body)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(body))
        .object()
        .value(QStringLiteral("errorcode"))
        .toInt(-1);
}

// What send saw of one exchange. The body is parsed anew on each json() call, and anything that is
// not a JSON object reads as an empty one.
struct HttpResult
{
    // Stays 0 when no HTTP answer came, which no expected status equals.
    int status = 0;
    QString contentType;
    QByteArray body;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    // Reads a string from the nested "data" object. A missing key, a missing object and an empty
    // string all come back empty, so callers check the status or errorcode as well.
    QString data(const QString &key) const
    {
        return json().value(QStringLiteral("data")).toObject().value(key).toString();
    }
};
} // namespace

class TestPairingService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void tokenRequestIssuesFreshTokensForLookup();
    void separateStartsIssueDifferentTokens();
    void desktopObtainsATokenThePhoneCanLookUp();
    void malformedRequestIsRefused_data();
    void malformedRequestIsRefused();
    void lookupOfAnUnknownOrMissingToken_data();
    void lookupOfAnUnknownOrMissingToken();
    void unknownPathGetsAJsonError();
    void helpPageIsChineseHtml();
    void badOptionsOrBusyPortEndTheProgram_data();
    void badOptionsOrBusyPortEndTheProgram();
    void keepAliveClientsServedTogether();
    void idleConnectionsDoNotDelayOthers_data();
    void idleConnectionsDoNotDelayOthers();
    void idleConnectionsAreClosed();
    void stopsPromptlyWithClientsConnected();

private:
    // An empty serviceBase means the shared service. Tests with their own process pass its address
    // instead.
    HttpResult send(const QByteArray &method, const QString &path,
                    const QByteArray &body = QByteArray(), const QString &serviceBase = QString());
    // A token from the service at serviceBase (the shared one when empty).
    QString requestToken(const QString &addresses, const QString &serviceBase = QString());
    static int startService(QProcess &process);
    std::unique_ptr<QTcpSocket> idleConnection(int toPort, const QByteArray &sent);

    // Lives from initTestCase to cleanupTestCase, so tokens and connections of one test may still
    // exist in it when the next one runs.
    QProcess service;
    QString base; // http://127.0.0.1:<port>
    int port = 0;
    QNetworkAccessManager network;
};

// If the service does not come up, the failure here makes Qt Test skip the test functions, so they
// can rely on port and base.
void TestPairingService::initTestCase()
{
    TestFolders::resetVaultAndTemp();
    port = startService(service);
    QVERIFY(port > 0);
    base = QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// Starts the program on a free loopback port; the port, or 0.
int TestPairingService::startService(QProcess &process)
{
    // Port 0 lets the system choose a free port, so several services can run side by side. The
    // real number is known only from the line the program prints.
    process.start(servicePath, {QStringLiteral("--port"), QStringLiteral("0")});
    if (!process.waitForStarted())
        return 0;
    QElapsedTimer clock;
    clock.start();
    // Waits in slices of 100 ms until a whole line is there, as output may arrive in pieces. After
    // ten seconds it gives up, and the match below then fails.
    while (!process.canReadLine() && clock.elapsed() < 10000)
        process.waitForReadyRead(100);
    const QString line = QString::fromUtf8(process.readLine()).trimmed();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/$"))
            .match(line);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

void TestPairingService::cleanupTestCase()
{
    // Also proves that the service outlived all the tests: a crash on the way would show as an
    // abnormal exit or a code other than 0.
    service.terminate();
    QVERIFY(service.waitForFinished(10000));
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(service.exitCode(), 0);
}

// Turns the asynchronous request into a blocking call. The local event loop ends on the finished
// signal or after ten seconds, whichever comes first, and other sockets of the test are served
// meanwhile.
HttpResult TestPairingService::send(const QByteArray &method, const QString &path,
                                    const QByteArray &body, const QString &serviceBase)
{
    QNetworkRequest request(QUrl((serviceBase.isEmpty() ? base : serviceBase) + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = network.sendCustomRequest(request, method, body);
    QEventLoop loop;
    // Connected before the loop starts, so the signal can't arrive unnoticed.
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    HttpResult result;
    // After a timeout the reply is unfinished and the result keeps its defaults, with status 0.
    // HTTP errors such as 404 do finish, so their status and body are still read.
    if (reply->isFinished()) {
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        result.body = reply->readAll();
    }
    // Does nothing to a finished reply, but ends one that timed out before it is deleted.
    reply->abort();
    delete reply;
    return result;
}

// Returns an empty string on any failure, so callers test for emptiness. The addresses are pasted
// into the JSON unescaped and must not contain quotes or backslashes.
QString TestPairingService::requestToken(const QString &addresses, const QString &serviceBase)
{
    const HttpResult result =
        send("POST", QStringLiteral("/kestrova/syncData/prepareSync"),
             QByteArray(R"({"ip":")") + addresses.toLatin1() + "\"}", serviceBase);
    // A missing errorcode compares unequal to 0 as well, so an answer without one counts as a
    // refusal.
    if (result.status != 200 || result.json().value(QStringLiteral("errorcode")) != 0)
        return QString();
    return result.data(QStringLiteral("token"));
}

void TestPairingService::tokenRequestIssuesFreshTokensForLookup()
{
    const QString first = requestToken(QStringLiteral("192.168.1.20,10.0.0.5"));
    // An empty address list is a valid request: it gets a token, and the lookup below returns the
    // empty list with status 200.
    const QString second = requestToken(QString());
    // Exactly 32 upper-case hex digits, which is room for 128 bits.
    const QRegularExpression format(QStringLiteral("^[0-9A-F]{32}$"));
    QVERIFY2(format.match(first).hasMatch(), qPrintable(first));
    QVERIFY2(format.match(second).hasMatch(), qPrintable(second));
    QVERIFY(first != second);

    const HttpResult found = send("GET", "/kestrova/syncData/lookup?token=" + first);
    QCOMPARE(found.status, 200);
    QCOMPARE(found.contentType, QStringLiteral("application/json; charset=utf-8"));
    QCOMPARE(found.json().value(QStringLiteral("errorcode")).toInt(-1), 0);
    QCOMPARE(found.data(QStringLiteral("ip")), QStringLiteral("192.168.1.20,10.0.0.5"));
    const HttpResult empty = send("GET", "/kestrova/syncData/lookup?token=" + second);
    QCOMPARE(empty.status, 200);
    QCOMPARE(empty.data(QStringLiteral("ip")), QString());
}

// Tokens must not be predictable from the start of the service.
void TestPairingService::separateStartsIssueDifferentTokens()
{
    QStringList firstTokens;
    // Only the first token of each start is compared. A generator with a fixed seed would repeat
    // it although tokens within one run differ.
    for (int start = 0; start < 2; ++start) {
        QProcess fresh;
        const int freshPort = startService(fresh);
        QVERIFY(freshPort > 0);
        firstTokens << requestToken(QStringLiteral("10.0.0.7"),
                                    QStringLiteral("http://127.0.0.1:%1").arg(freshPort));
        // The process has to be gone before fresh leaves scope at the end of each round.
        fresh.terminate();
        QVERIFY(fresh.waitForFinished(10000));
    }
    QVERIFY(!firstTokens.at(0).isEmpty());
    QVERIFY(firstTokens.at(0) != firstTokens.at(1));
}

// Sends the request through the desktop's own HttpProcessor and parseToken, then looks the token
// up over plain HTTP as a phone would. This shows that both sides agree on paths and JSON shape.
void TestPairingService::desktopObtainsATokenThePhoneCanLookUp()
{
    // Ends in a slash because the path given to postJson below is relative to it.
    setCloudBaseUrl(base + QStringLiteral("/kestrova/"));
    HttpProcessor processor(nullptr);
    QSignalSpy replies(&processor, &HttpProcessor::replyResult);
    const QString addresses = HttpProcessor::localIpAddresses();
    processor.postJson(QStringLiteral("{\"ip\":\"") + addresses + QStringLiteral("\"}"),
                       QStringLiteral("syncData/prepareSync"), QStringLiteral("prepareSync"));
    QVERIFY(replies.wait(10000));
    // The first argument of the recorded signal is the text of the reply.
    const QString token = parseToken(replies[0][0].toString(), nullptr);
    QVERIFY(!token.isEmpty());

    const HttpResult found = send("GET", "/kestrova/syncData/lookup?token=" + token);
    QCOMPARE(found.data(QStringLiteral("ip")), addresses);
}

// A body that can't be used gets status 200 with errorcode 1, while one that is too large gets 413
// with errorcode 2. Clients therefore can't judge a request by its HTTP status alone.
void TestPairingService::malformedRequestIsRefused_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("errorcode");

    QTest::newRow("not JSON") << QByteArray("ip=10.0.0.5") << 200 << 1;
    QTest::newRow("empty") << QByteArray() << 200 << 1;
    QTest::newRow("truncated") << QByteArray(R"({"ip":"10.0.0.5")") << 200 << 1;
    QTest::newRow("array") << QByteArray(R"([{"ip":"10.0.0.5"}])") << 200 << 1;
    QTest::newRow("string") << QByteArray(R"("10.0.0.5")") << 200 << 1;
    QTest::newRow("missing ip") << QByteArray(R"({"addr":"10.0.0.5"})") << 200 << 1;
    QTest::newRow("ip not a string") << QByteArray(R"({"ip":167772165})") << 200 << 1;
    QTest::newRow("ip null") << QByteArray(R"({"ip":null})") << 200 << 1;
    // A parser that keeps the last of two equal keys would see a valid address here, so the
    // duplicate itself has to be noticed.
    QTest::newRow("ip twice") << QByteArray(R"({"ip":["10.0.0.5"],"ip":"10.0.0.5"})") << 200 << 1;
    QTest::newRow("ip not addresses") << QByteArray(R"({"ip":"evil.example:80"})") << 200 << 1;
    QTest::newRow("invalid UTF-8") << QByteArray("{\"ip\":\"\xff\xfe\"}") << 200 << 1;
    // The length is given because the text would otherwise end at the NUL. It counts 16 bytes of
    // valid JSON, the NUL and the x, so a reader that stops at the NUL would wrongly accept it.
    QTest::newRow("NUL in body") << QByteArray("{\"ip\":\"1.2.3.4\"}\0x", 18) << 200 << 1;
    // The 4096 digits plus 9 bytes of JSON around them make 4105 bytes.
    QTest::newRow("just over the limit")
        << QByteArray(R"({"ip":")") + QByteArray(4096, '1') + "\"}" << 413 << 2;
    // 4 << 20 is 4194304 digits, far more than the row above, so refusal is also tested while a
    // large upload is under way.
    QTest::newRow("huge") << QByteArray(R"({"ip":")") + QByteArray(4 << 20, '1') + "\"}" << 413
                          << 2;
}

void TestPairingService::malformedRequestIsRefused()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, errorcode);

    const HttpResult result = send("POST", QStringLiteral("/kestrova/syncData/prepareSync"), body);
    QCOMPARE(result.status, status);
    QCOMPARE(result.json().value(QStringLiteral("errorcode")).toInt(-1), errorcode);
    QVERIFY(!result.json().value(QStringLiteral("message")).toString().isEmpty());
    // A refusal must not carry a data object, or a client could take a token from it.
    QVERIFY(!result.json().contains(QStringLiteral("data")));

    // One bad body must not harm the service for others: the same process still runs and still
    // issues tokens after each row.
    QCOMPARE(service.state(), QProcess::Running);
    QVERIFY(!requestToken(QStringLiteral("10.0.0.5")).isEmpty());
}

// A token that was given but not issued is 404 with errorcode 5. No token at all, or an empty one,
// is 400 with errorcode 4.
void TestPairingService::lookupOfAnUnknownOrMissingToken_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("errorcode");

    QTest::newRow("unknown") << "?token=0123456789ABCDEF0123456789ABCDEF" << 404 << 5;
    // Decodes to a quote, a NUL and a line feed, which must neither break the JSON of the answer
    // nor cut the token short to an empty one.
    QTest::newRow("unknown, odd characters") << "?token=%22%00%0A" << 404 << 5;
    QTest::newRow("missing") << "" << 400 << 4;
    QTest::newRow("empty") << "?token=" << 400 << 4;
    QTest::newRow("other parameter") << "?ip=10.0.0.5" << 400 << 4;
}

void TestPairingService::lookupOfAnUnknownOrMissingToken()
{
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(int, errorcode);

    const HttpResult result = send("GET", "/kestrova/syncData/lookup" + query);
    QCOMPARE(result.status, status);
    QCOMPARE(result.contentType, QStringLiteral("application/json; charset=utf-8"));
    QCOMPARE(result.json().value(QStringLiteral("errorcode")).toInt(-1), errorcode);
    QVERIFY(!result.json().value(QStringLiteral("message")).toString().isEmpty());
}

// The method is part of the route: known paths asked with the wrong one get the same 404 and
// errorcode 6 as an unknown path.
void TestPairingService::unknownPathGetsAJsonError()
{
    for (const auto &request :
         {qMakePair(QByteArray("GET"), QStringLiteral("/kestrova/other")),
          qMakePair(QByteArray("GET"), QStringLiteral("/kestrova/syncData/prepareSync")),
          qMakePair(QByteArray("POST"), QStringLiteral("/kestrova/syncData/lookup"))}) {
        const HttpResult result = send(request.first, request.second);
        QCOMPARE(result.status, 404);
        QCOMPARE(result.json().value(QStringLiteral("errorcode")).toInt(-1), 6);
    }
}

void TestPairingService::helpPageIsChineseHtml()
{
    const HttpResult result = send("GET", QStringLiteral("/zorvan/zorvan.html"));
    QCOMPARE(result.status, 200);
    QCOMPARE(result.contentType, QStringLiteral("text/html; charset=utf-8"));
    const QString page = QString::fromUtf8(result.body);
    // Invalid bytes would decode to replacement characters and encode back differently, so
    // equality shows that nothing was lost.
    QCOMPARE(page.toUtf8(), result.body); // valid UTF-8
    QVERIFY(page.startsWith(QStringLiteral("<!DOCTYPE html>")));
    for (const QString &phrase :
         {QStringLiteral("扫描二维码"), QStringLiteral("点击二维码"), QStringLiteral("10086"),
          QStringLiteral("同一个局域网"), QStringLiteral("开始同步"), QStringLiteral("文件夹"),
          QStringLiteral("100 MiB")})
        QVERIFY2(page.contains(phrase), qPrintable(phrase));
}

void TestPairingService::badOptionsOrBusyPortEndTheProgram_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("port not a number") << QStringList{"--port", "abc"};
    QTest::newRow("port out of range") << QStringList{"--port", "70000"};
    QTest::newRow("unknown option") << QStringList{"--verbose"};
    // The marker is replaced by the shared service's port when the test runs.
    QTest::newRow("port in use") << QStringList{"--port", "<busy>"};
    QTest::newRow("address not local") << QStringList{"--port", "0", "--address", "192.0.2.1"};
}

void TestPairingService::badOptionsOrBusyPortEndTheProgram()
{
    QFETCH(QStringList, arguments);
    arguments.replaceInStrings(QStringLiteral("<busy>"), QString::number(port));
    QProcess other;
    other.start(servicePath, arguments);
    // The program has to end by itself. One that ignored the bad option would keep serving and
    // fail here after ten seconds.
    QVERIFY(other.waitForFinished(10000));
    // Tells an orderly exit with an error code from a crash, which could also leave a code other
    // than 0.
    QCOMPARE(other.exitStatus(), QProcess::NormalExit);
    QVERIFY(other.exitCode() != 0);
    QVERIFY(!other.readAllStandardError().isEmpty());
}

// Forty clients keep their connections, and every one is answered once before any goes on, so
// all forty are open and idle together; then each sends nine more requests on its connection.
void TestPairingService::keepAliveClientsServedTogether()
{
    const int clients = 40;
    const int requestsEach = 10;
    std::atomic<int> answered{0};
    std::atomic<int> firstAnswers{0};
    std::atomic<int> connectionsOpened{0};
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        // Captures by reference, so the threads must be joined before this function returns. The
        // checks come after the joins for that reason, as a failing QCOMPARE returns at once.
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_read_timeout(30);
            // The callback runs for each socket the client creates, so a reconnect would raise the
            // count above one per client.
            client.set_socket_options([&](socket_t) { ++connectionsOpened; });
            std::string token;
            for (int request = 0; request < requestsEach; ++request) {
                const httplib::Result result =
                    request % 2 == 0 ? client.Post("/kestrova/syncData/prepareSync",
                                                   R"({"ip":"10.0.0.5"})", "application/json")
                                     : client.Get("/kestrova/syncData/lookup?token=" + token);
                if (result && result->status == 200 && errorCodeOf(result->body) == 0)
                    ++answered;
                if (result && request % 2 == 0)
                    token = QJsonDocument::fromJson(QByteArray::fromStdString(result->body))
                                .object()
                                .value(QStringLiteral("data"))
                                .toObject()
                                .value(QStringLiteral("token"))
                                .toString()
                                .toStdString();
                if (request == 0) {
                    // Counted even when the request failed, so one bad client does not hold up the
                    // rest. The deadline ends the wait if a thread is stuck.
                    ++firstAnswers;
                    QDeadlineTimer patience(30000);
                    while (firstAnswers < clients && !patience.hasExpired())
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    const qint64 elapsed = clock.elapsed();
    qInfo("%d requests from %d keep-alive clients answered in %lld ms", clients * requestsEach,
          clients, elapsed);
    // 40 clients with 10 requests each make 400 good answers, and the 40 sockets below mean that
    // no connection was closed between requests.
    QCOMPARE(int(answered), clients * requestsEach);
    QCOMPARE(int(connectionsOpened), clients);
    QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
}

// A connection to the service that sent sent (and read the answer if that was a whole request).
std::unique_ptr<QTcpSocket> TestPairingService::idleConnection(int toPort, const QByteArray &sent)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, quint16(toPort));
    // Callers check for null, which means that no connection was made within five seconds.
    if (!socket->waitForConnected(5000))
        return nullptr;
    socket->write(sent);
    socket->waitForBytesWritten(5000);
    // Only a closed head gets an answer. Waiting after silence or half a request would just use up
    // the time limit. Reading the page to its end leaves the connection truly idle.
    if (sent.endsWith("\r\n\r\n")) {
        while (!socket->readAll().contains("</html>") && socket->waitForReadyRead(5000)) {
        }
    }
    return socket;
}

void TestPairingService::idleConnectionsDoNotDelayOthers_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("connected, silent") << QByteArray();
    QTest::newRow("half a request") << halfRequest;
    QTest::newRow("after one answer") << wholeRequest;
}

void TestPairingService::idleConnectionsDoNotDelayOthers()
{
    QFETCH(QByteArray, sent);
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // Eight held connections would use up a small pool of workers if each one blocked a worker.
    for (int i = 0; i < 8; ++i) {
        idle.push_back(idleConnection(port, sent));
        QVERIFY(idle.back());
    }
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!requestToken(QStringLiteral("10.0.0.5")).isEmpty());
    const qint64 elapsed = clock.elapsed();
    qInfo("answered in %lld ms beside 8 idle connections", elapsed);
    QVERIFY2(elapsed < 2000, qPrintable(QString::number(elapsed)));
    // All must still be open, or the quick answer might only show that the service had dropped
    // them. The event loop inside send would have noticed a disconnect.
    for (const auto &socket : idle)
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
}

void TestPairingService::idleConnectionsAreClosed()
{
    const std::unique_ptr<QTcpSocket> silent = idleConnection(port, QByteArray());
    const std::unique_ptr<QTcpSocket> half = idleConnection(port, halfRequest);
    const std::unique_ptr<QTcpSocket> answered = idleConnection(port, wholeRequest);
    for (QTcpSocket *socket : {silent.get(), half.get(), answered.get()}) {
        QVERIFY(socket);
        // The state is checked first because waitForDisconnected reports failure on a socket that
        // is already closed, which can happen while an earlier one is waited for.
        QVERIFY(socket->state() == QAbstractSocket::UnconnectedState ||
                socket->waitForDisconnected(10000));
    }
}

void TestPairingService::stopsPromptlyWithClientsConnected()
{
    // A process of its own, since the shared one is still needed.
    QProcess other;
    const int otherPort = startService(other);
    QVERIFY(otherPort > 0);
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    // Three kinds of connection, four of each, make 12 clients that stay open until the function
    // ends, so the service can't wait for them to leave.
    for (const QByteArray &sent : {QByteArray(), halfRequest, wholeRequest}) {
        for (int i = 0; i < 4; ++i) {
            clients.push_back(idleConnection(otherPort, sent));
            QVERIFY(clients.back());
        }
    }
    QElapsedTimer clock;
    clock.start();
    other.terminate();
    QVERIFY(other.waitForFinished(10000));
    const qint64 elapsed = clock.elapsed();
    qInfo("stopped in %lld ms with %zu clients connected", elapsed, clients.size());
    // A shutdown that waited for idle timeouts or for the missing half of a request would exceed
    // this second.
    QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
    QCOMPARE(other.exitStatus(), QProcess::NormalExit);
    QCOMPARE(other.exitCode(), 0);
}

// The test class with Q_OBJECT is defined in a .cpp, so its moc code has to be included below the
// class.
QTEST_MAIN(TestPairingService)
#include "tst_pairingservice.moc"
