/*
 * Checks how HttpProcessor posts JSON and reports replies, how parseToken() reads a pairing reply,
 * and what the local address list looks like. Network tests set cloudBaseUrl before they create
 * the processor, post a body and then run the event loop until replyResult fires or a debug line
 * appears. Two lists collect side effects: debugLines, filled by the message handler, and prompts,
 * filled by the UserPrompt responder. Both hooks are installed in initTestCase() and removed in
 * cleanupTestCase().
 */
#include "HttpProcessor.h"
#include "TestFolders.h"
#include "TestHttpServer.h"
#include "UserPrompt.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

namespace {
QStringList debugLines;

// Keeps debug messages only. Nothing is passed on to an earlier handler, so warnings logged while
// it is installed do not show up in the test output.
void captureDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg)
        debugLines.append(message);
}

// Sets the reply of every request to the given status and raw body.
TestHttpServer::Responder answerWith(int status, const std::string &body)
{
    return [status, body](int, httplib::Response &response) {
        response.status = status;
        response.set_content(body, "application/json");
    };
}

const QString prepareSyncPath = QStringLiteral("syncData/prepareSync");
const QString prepareSyncTag = QStringLiteral("prepareSync");
} // namespace

class TestHttpProcessor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void parseToken_data();
    void parseToken();

    void postsJsonToTheServiceUrl();
    void replyCarriesTheLatestTag();
    void replyBody_data();
    void replyBody();
    void failureIsOnlyLogged_data();
    void failureIsOnlyLogged();

    void localAddressesAreIpv4WithoutLoopback();

private:
    QList<UserPrompt::Request> prompts;
};

void TestHttpProcessor::initTestCase()
{
    TestFolders::resetVaultAndTemp();
    qInstallMessageHandler(captureDebug);
    UserPrompt::setResponder([this](const UserPrompt::Request &request) {
        prompts.append(request);
        return QString();
    });
}

// Qt Test calls this before each data row as well as each plain test, so the checks on prompts and
// debugLines see one row alone.
void TestHttpProcessor::init()
{
    prompts.clear();
    debugLines.clear();
}

void TestHttpProcessor::cleanupTestCase()
{
    // The responder captures this, so it has to go before the test object does.
    UserPrompt::setResponder({});
    qInstallMessageHandler(nullptr);
}

void TestHttpProcessor::parseToken_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("boxText"); // "" when no box may appear

    QTest::newRow("success") << R"({"errorcode":0,"data":{"token":"T1"}})"
                             << "T1"
                             << "";
    QTest::newRow("other keys ignored")
        << R"({"x":[1],"errorcode":0,"message":"m","data":{"token":"令牌","y":2}})"
        << "令牌"
        << "";
    // The string "0" does not count as the number 0, so no token is expected.
    QTest::newRow("errorcode as string") << R"({"errorcode":"0","data":{"token":"T1"}})"
                                         << ""
                                         << "";
    QTest::newRow("no errorcode") << R"({"data":{"token":"T1"}})"
                                  << ""
                                  << "";
    QTest::newRow("refused without message") << R"({"errorcode":7})"
                                             << ""
                                             << "";
    // The one row that expects a box: a non-zero errorcode with a text message shows that message,
    // and the token sent along is not returned.
    QTest::newRow("refused with message")
        << R"({"errorcode":7,"message":"服务维护中","data":{"token":"T1"}})"
        << ""
        << "服务维护中";
    QTest::newRow("refused, message not a string") << R"({"errorcode":7,"message":12})"
                                                   << ""
                                                   << "";
    // Cut down to an integer, 0.5 would be 0 and pass for success; the expected empty token rules
    // that out.
    QTest::newRow("fractional errorcode") << R"({"errorcode":0.5,"data":{"token":"T1"}})"
                                          << ""
                                          << "";
    QTest::newRow("huge errorcode") << R"({"errorcode":1e12,"data":{"token":"T1"}})"
                                    << ""
                                    << "";
    QTest::newRow("missing data") << R"({"errorcode":0})"
                                  << ""
                                  << "";
    QTest::newRow("data not an object") << R"({"errorcode":0,"data":"T1"})"
                                        << ""
                                        << "";
    QTest::newRow("missing token") << R"({"errorcode":0,"data":{}})"
                                   << ""
                                   << "";
    QTest::newRow("token not a string") << R"({"errorcode":0,"data":{"token":5}})"
                                        << ""
                                        << "";
    QTest::newRow("not JSON") << "<html>bad gateway</html>"
                              << ""
                              << "";
    QTest::newRow("truncated JSON") << R"({"errorcode":0,"data":{"token":"T1")"
                                    << ""
                                    << "";
    // A repeated key spoils the whole reply: neither T1 nor T2 comes back.
    QTest::newRow("data twice") << R"({"errorcode":0,"data":{"token":"T1"},"data":{"token":"T2"}})"
                                << ""
                                << "";
    QTest::newRow("array") << R"([{"errorcode":0,"data":{"token":"T1"}}])"
                           << ""
                           << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TestHttpProcessor::parseToken()
{
    QFETCH(QString, body);
    QFETCH(QString, token);
    QFETCH(QString, boxText);

    // The leading :: selects the free function; a bare parseToken here would find the test method,
    // which takes no arguments.
    QCOMPARE(::parseToken(body, nullptr), token);
    if (boxText.isEmpty()) {
        QCOMPARE(prompts.size(), 0);
    } else {
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts[0].kind, UserPrompt::Critical);
        QCOMPARE(prompts[0].title, QStringLiteral("系统"));
        QCOMPARE(prompts[0].text, boxText);
    }
}

void TestHttpProcessor::postsJsonToTheServiceUrl()
{
    TestHttpServer server;
    server.useAsCloudService();
    server.setResponder(answerWith(200, R"({"errorcode":0,"data":{"token":"T9"}})"));
    HttpProcessor processor(nullptr);
    QSignalSpy replies(&processor, &HttpProcessor::replyResult);

    const QString body = QStringLiteral(R"({"ip":"192.168.1.20,10.0.0.5"})");
    processor.postJson(body, prepareSyncPath, prepareSyncTag);

    // Runs the event loop, which the reply needs to arrive, and fails if no signal comes within
    // ten seconds.
    QVERIFY(replies.wait(10000));
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies[0][0].toString(), QStringLiteral(R"({"errorcode":0,"data":{"token":"T9"}})"));
    QCOMPARE(replies[0][1].toString(), prepareSyncTag);
    const QList<TestHttpServer::Received> received = server.received();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received[0].method, std::string("POST"));
    // The base URL ends in /kestrova/ and the posted path has no leading slash, so the two join
    // with a single slash.
    QCOMPARE(received[0].path, std::string("/kestrova/syncData/prepareSync"));
    QCOMPARE(received[0].contentType, std::string("application/json"));
    QCOMPARE(QString::fromStdString(received[0].body), body);
}

void TestHttpProcessor::replyCarriesTheLatestTag()
{
    TestHttpServer server;
    server.useAsCloudService();
    // Holds only request 0, so the second reply overtakes the first. The body is the arrival
    // number, which lets the test tell the replies apart whatever their tag.
    server.setResponder([&server](int index, httplib::Response &response) {
        if (index == 0)
            server.waitForRelease();
        response.set_content(std::to_string(index), "application/json");
    });
    HttpProcessor processor(nullptr);
    QSignalSpy replies(&processor, &HttpProcessor::replyResult);

    processor.postJson(QStringLiteral("{}"), prepareSyncPath, QStringLiteral("first"));
    // Without this wait the second post could reach the server first and take index 0, and the
    // wrong reply would be held.
    QTRY_COMPARE(server.receivedCount(), 1);
    processor.postJson(QStringLiteral("{}"), prepareSyncPath, QStringLiteral("second"));
    QTRY_COMPARE(replies.size(), 1);
    server.release();
    QTRY_COMPARE(replies.size(), 2);

    QCOMPARE(replies[0][0].toString(), QStringLiteral("1"));
    QCOMPARE(replies[1][0].toString(), QStringLiteral("0"));
    // Both carry "second": a reply gets the tag of the latest postJson() call, not the one its own
    // request was sent with. So the reply with body 0, which answers "first", is labelled "second"
    // too.
    QCOMPARE(replies[0][1].toString(), QStringLiteral("second"));
    QCOMPARE(replies[1][1].toString(), QStringLiteral("second"));
}

void TestHttpProcessor::replyBody_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("read");

    QTest::newRow("UTF-8") << QByteArray(R"({"message":"服务维护中"})")
                           << QStringLiteral(R"({"message":"服务维护中"})");
    // The bar is a placeholder: a QByteArray built from a char pointer stops at the first NUL, so
    // the NUL is put in afterwards. Of the 31 bytes sent, only the first 15 are expected back.
    QTest::newRow("NUL ends the text")
        << QByteArray(R"({"errorcode":0}|{"errorcode":1})").replace('|', '\0')
        << QStringLiteral(R"({"errorcode":0})");
    QTest::newRow("leading NUL") << QByteArray(1, '\0') + "tail" << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestHttpProcessor::replyBody()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, read);

    TestHttpServer server;
    server.useAsCloudService();
    server.setResponder(answerWith(200, sent.toStdString()));
    HttpProcessor processor(nullptr);
    QSignalSpy replies(&processor, &HttpProcessor::replyResult);
    processor.postJson(QStringLiteral("{}"), prepareSyncPath, prepareSyncTag);

    QVERIFY(replies.wait(10000));
    QCOMPARE(replies[0][0].toString(), read);
}

void TestHttpProcessor::failureIsOnlyLogged_data()
{
    QTest::addColumn<int>("status"); // 0: nothing listens on the port
    QTest::addColumn<QString>("codeLine");

    // The line gives the HTTP status, then the QNetworkReply error. For this row that is "500
    // 401", for the next "404 203", and for a refused connection, which yields no status, "0 1".
    QTest::newRow("HTTP 500 with a JSON body") << 500
                                               << QStringLiteral("found error ....code: %1 %2\n")
                                                      .arg(500)
                                                      .arg(int(QNetworkReply::InternalServerError));
    QTest::newRow("HTTP 404") << 404
                              << QStringLiteral("found error ....code: %1 %2\n")
                                     .arg(404)
                                     .arg(int(QNetworkReply::ContentNotFoundError));
    QTest::newRow("connection refused") << 0
                                        << QStringLiteral("found error ....code: 0 %1\n")
                                               .arg(int(QNetworkReply::ConnectionRefusedError));
}

void TestHttpProcessor::failureIsOnlyLogged()
{
    QFETCH(int, status);
    QFETCH(QString, codeLine);

    TestHttpServer server;
    if (status == 0) {
        // Listening yields a free port number; the socket closes at the end of this block, so the
        // later post meets a port with no listener.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        setCloudBaseUrl(QStringLiteral("http://127.0.0.1:%1/kestrova/").arg(closed.serverPort()));
    } else {
        server.useAsCloudService();
        // The body would pass as a success, so the empty replies list below shows that the status
        // decides.
        server.setResponder(answerWith(status, R"({"errorcode":0,"data":{"token":"T1"}})"));
    }
    HttpProcessor processor(nullptr);
    QSignalSpy replies(&processor, &HttpProcessor::replyResult);
    processor.postJson(QStringLiteral("{}"), prepareSyncPath, prepareSyncTag);

    // A failed request is expected to emit no replyResult, so the test waits for this log line
    // instead.
    QTRY_VERIFY_WITH_TIMEOUT(debugLines.contains(QStringLiteral("handle errors here")), 10000);
    const int first = debugLines.indexOf(QStringLiteral("handle errors here"));
    // Three lines belong together from first on: the marker, the code line and a non-empty text.
    // The size check keeps the two indexed reads in range.
    QVERIFY(debugLines.size() >= first + 3);
    QCOMPARE(debugLines[first + 1], codeLine);
    QVERIFY(!debugLines[first + 2].isEmpty());
    QCOMPARE(replies.size(), 0);
}

void TestHttpProcessor::localAddressesAreIpv4WithoutLoopback()
{
    const QString list = HttpProcessor::localIpAddresses();
    const QRegularExpression format(
        QStringLiteral(R"(^(\d{1,3}(\.\d{1,3}){3}(,\d{1,3}(\.\d{1,3}){3})*)?$)"));
    QVERIFY2(format.match(list).hasMatch(), qPrintable(list));
    for (const QString &address : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        QVERIFY2(!QHostAddress(address).isLoopback(), qPrintable(address));
}

QTEST_MAIN(TestHttpProcessor)
#include "tst_httpprocessor.moc"
