/*
 * Drives QRCodeDialog against a local HTTP server that takes the place of the cloud service. Every
 * test gets a new server and scripts its answers, then watches the path from request to reply to
 * the text of the code area, which is a fixed prefix followed by the token. Received tokens also
 * go into one PhoneSession shared by all tests, so each test uses token texts of its own. User
 * prompts are recorded instead of shown. Answers can be held back on the server, which makes the
 * states before a reply observable.
 */
#include "HttpProcessor.h"
#include "PaintWidget.h"
#include "PhoneSession.h"
#include "QRCodeDialog.h"
#include "TestFolders.h"
#include "TestHttpServer.h"
#include "UrlRecorder.h"
#include "UserPrompt.h"

#include <QApplication>
#include <QLayout>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {
// The shape of a successful answer: tokenReply("A") gives {"errorcode":0,"data":{"token":"A"}}.
// The token is not escaped, so it must not contain quotes.
std::string tokenReply(const std::string &token)
{
    return R"({"errorcode":0,"data":{"token":")" + token + R"("}})";
}

// Answers request n with the token <prefix><n>.
TestHttpServer::Responder numberedTokens(const std::string &prefix)
{
    // The prefix is copied into the lambda because it runs after this function has returned.
    // Counting starts at 0, so "CLICK" gives CLICK0, then CLICK1.
    return [prefix](int index, httplib::Response &response) {
        response.set_content(tokenReply(prefix + std::to_string(index)), "application/json");
    };
}

// Null until the dialog has built its code area, so tests wait for it or go through codeText.
PaintWidget *codeOf(QRCodeDialog &dialog)
{
    return dialog.findChild<PaintWidget *>();
}

// The text of the code area; a marker while the area is not built yet.
QString codeText(QRCodeDialog &dialog)
{
    PaintWidget *code = codeOf(dialog);
    return code ? code->text() : QStringLiteral("<no code area>");
}

// Runs the dialog modally; `during` runs once the event loop is up. A dialog that is still
// open after ten seconds is ended with -1, so a broken test fails instead of hanging.
int runModal(QRCodeDialog &dialog, const std::function<void()> &during)
{
    // A zero timer fires only once exec() processes events, so during finds the dialog already
    // modal. The dialog is the context of both timers, which cancels them if it is destroyed
    // first.
    QTimer::singleShot(0, &dialog, during);
    // -1 differs from Accepted, which is 1, and from Rejected, which is 0, so a timeout can't look
    // like a normal result.
    QTimer::singleShot(10000, &dialog, [&dialog] { dialog.done(-1); });
    return dialog.exec();
}
} // namespace

// Stands in for the main window, which tells the dialog that the phone has connected.
class PhoneNotifier : public QObject
{
    Q_OBJECT
signals:
    void phoneConnect();
};

class TestQRCodeDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void codeAreaIsBuiltAndBlankUntilTheFirstReply();
    void requestCarriesTheLocalAddresses();
    void clickRefreshesRightClickDoesNot();
    void lastReplyToArriveWins();
    void replyWithAnotherTagChangesNothing();
    void refusalShowsTheMessageAndThePrefixAlone();
    void timerKeepsRefreshing();
    void phoneConnectAcceptsWhileARequestIsPending();
    void closingRejects_data();
    void closingRejects();
    void withoutPhoneOnlyWhereOffered_data();
    void withoutPhoneOnlyWhereOffered();
    void helpOpensTheHelpUrl();

private:
    // The session the dialogs let their tokens into.
    PhoneSession phone;
    // Replaced before each test, so the request count and the index start at 0 again.
    std::unique_ptr<TestHttpServer> server;
    // Prompts raised since the current test began, in order.
    QList<UserPrompt::Request> prompts;
};

void TestQRCodeDialog::initTestCase()
{
    TestFolders::resetVaultAndTemp();
    // Installed once for all tests. It captures this, so cleanupTestCase takes it out again before
    // the test object goes away.
    UserPrompt::setResponder([this](const UserPrompt::Request &request) {
        prompts.append(request);
        return QString();
    });
}

void TestQRCodeDialog::init()
{
    prompts.clear();
    server = std::make_unique<TestHttpServer>();
    // Has to come before a test creates its dialog, since that dialog's requests must reach the
    // new server.
    server->useAsCloudService();
}

void TestQRCodeDialog::cleanup()
{
    server.reset();
}

void TestQRCodeDialog::cleanupTestCase()
{
    UserPrompt::setResponder({});
}

void TestQRCodeDialog::codeAreaIsBuiltAndBlankUntilTheFirstReply()
{
    server->setResponder([this](int, httplib::Response &response) {
        // Holds the answer until release(), which gives the test time to see the blank code area.
        server->waitForRelease();
        response.set_content(tokenReply("FIRSTREPLY"), "application/json");
    });
    QRCodeDialog dialog(phone);
    dialog.show();
    // show() alone does not build the area. It appears once the event loop runs, which QTRY_VERIFY
    // below takes care of.
    QVERIFY(!codeOf(dialog));

    QTRY_VERIFY(codeOf(dialog));
    PaintWidget *code = codeOf(dialog);
    QVERIFY(dialog.findChild<QLayout *>(QStringLiteral("layQRCode"))->indexOf(code) >= 0);
    // The request has arrived but is unanswered, so the empty text checked next belongs to the
    // waiting state.
    QTRY_COMPARE(server->receivedCount(), 1);
    QCOMPARE(code->text(), QString());

    server->release();
    QTRY_COMPARE(code->text(), QStringLiteral("ZORVAFIRSTREPLY"));
    QVERIFY(phone.hasPairingToken(QStringLiteral("FIRSTREPLY")));
}

void TestQRCodeDialog::requestCarriesTheLocalAddresses()
{
    server->setResponder(numberedTokens("ADDR"));
    QRCodeDialog dialog(phone);
    // The dialog is never shown here: creating it and running the event loop is enough to send the
    // first request.
    QTRY_COMPARE(server->receivedCount(), 1);

    const TestHttpServer::Received request = server->received().at(0);
    QCOMPARE(request.method, std::string("POST"));
    QCOMPARE(request.path, std::string("/kestrova/syncData/prepareSync"));
    QCOMPARE(request.contentType, std::string("application/json"));
    // Compared as exact text, so even a change in spacing or key order of the body fails.
    QCOMPARE(QString::fromStdString(request.body), QStringLiteral("{\"ip\":\"") +
                                                       HttpProcessor::localIpAddresses() +
                                                       QStringLiteral("\"}"));
}

void TestQRCodeDialog::clickRefreshesRightClickDoesNot()
{
    server->setResponder(numberedTokens("CLICK"));
    QRCodeDialog dialog(phone);
    dialog.show();
    QTRY_COMPARE(codeText(dialog), QStringLiteral("ZORVACLICK0"));

    // The right click goes first: if it refreshed too, the left click would cause a third request.
    QTest::mouseClick(codeOf(dialog), Qt::RightButton);
    QTest::mouseClick(codeOf(dialog), Qt::LeftButton);
    QTRY_COMPARE(codeText(dialog), QStringLiteral("ZORVACLICK1"));
    // Leaves time for a stray request to arrive. The two expected are the dialog's own first one
    // and the left click's.
    QTest::qWait(300);
    QCOMPARE(server->receivedCount(), 2);
    // The older token must stay valid after a refresh, as the phone may have scanned the previous
    // code.
    QVERIFY(phone.hasPairingToken(QStringLiteral("CLICK0")));
    QVERIFY(phone.hasPairingToken(QStringLiteral("CLICK1")));
}

void TestQRCodeDialog::lastReplyToArriveWins()
{
    // The first request is answered only after the second one.
    server->setResponder([this](int index, httplib::Response &response) {
        // Only the first request waits, so the second overtakes it and the replies arrive in
        // reverse order.
        if (index == 0)
            server->waitForRelease();
        response.set_content(tokenReply(index == 0 ? "EARLYREQUEST" : "LATEREQUEST"),
                             "application/json");
    });
    QRCodeDialog dialog(phone);
    dialog.show();
    QTRY_COMPARE(server->receivedCount(), 1);

    QTest::mouseClick(codeOf(dialog), Qt::LeftButton);
    QTRY_COMPARE(codeText(dialog), QStringLiteral("ZORVALATEREQUEST"));
    server->release();
    // The text goes back to the token of the older request: replies are shown in order of arrival,
    // not of sending.
    QTRY_COMPARE(codeText(dialog), QStringLiteral("ZORVAEARLYREQUEST"));
}

void TestQRCodeDialog::replyWithAnotherTagChangesNothing()
{
    server->setResponder(numberedTokens("TAGGED"));
    QRCodeDialog dialog(phone);
    QTRY_COMPARE(codeText(dialog), QStringLiteral("ZORVATAGGED0"));

    // The first tag differs from the real one only in the case of its last letter, so the
    // comparison has to be exact.
    for (const QString &tag : {QStringLiteral("prepareSynC"), QStringLiteral("other")}) {
        // Replies are handed straight to the slot, one success and one refusal per tag. Neither
        // may change the code, store a token or raise a prompt.
        dialog.replyResult(QString::fromStdString(tokenReply("WRONGTAG")), tag);
        dialog.replyResult(R"({"errorcode":7,"message":"不应显示"})", tag);
    }
    QCOMPARE(codeText(dialog), QStringLiteral("ZORVATAGGED0"));
    QVERIFY(!phone.hasPairingToken(QStringLiteral("WRONGTAG")));
    QCOMPARE(prompts.size(), 0);
}

void TestQRCodeDialog::refusalShowsTheMessageAndThePrefixAlone()
{
    server->setResponder([](int index, httplib::Response &response) {
        // The first request succeeds so that there is a token on display for the refusal to
        // remove.
        response.set_content(index == 0 ? tokenReply("BEFOREREFUSAL")
                                        : R"({"errorcode":3,"message":"请稍后再试"})",
                             "application/json");
    });
    QRCodeDialog dialog(phone);
    QTRY_COMPARE(codeText(dialog), QStringLiteral("ZORVABEFOREREFUSAL"));

    dialog.refreshCode();
    // Only the prefix remains, so the phone can't scan the old token after a refusal. The server's
    // message appears in exactly one prompt.
    QTRY_COMPARE(codeText(dialog), QStringLiteral("ZORVA"));
    QCOMPARE(prompts.size(), 1);
    QCOMPARE(prompts[0].title, QStringLiteral("系统"));
    QCOMPARE(prompts[0].text, QStringLiteral("请稍后再试"));
}

void TestQRCodeDialog::timerKeepsRefreshing()
{
    server->setResponder(numberedTokens("TIMED"));
    QRCodeDialog dialog(phone);
    QTRY_VERIFY(dialog.findChild<QTimer *>());
    QTimer *timer = dialog.findChild<QTimer *>();
    QVERIFY(timer->isActive());
    QVERIFY(!timer->isSingleShot());
    // 120000 ms is two minutes, too long to wait for in a test.
    QCOMPARE(timer->interval(), 120000);

    // Changing the interval of a running timer restarts it, so the next refreshes follow every 20
    // ms.
    timer->setInterval(20);
    // The first request comes from opening the dialog and the others from the timer, which has to
    // fire more than once to reach three.
    QTRY_VERIFY(server->receivedCount() >= 3);
    QVERIFY(phone.hasPairingToken(QStringLiteral("TIMED2")));
}

void TestQRCodeDialog::phoneConnectAcceptsWhileARequestIsPending()
{
    server->setResponder([this](int, httplib::Response &response) {
        server->waitForRelease();
        response.set_content(tokenReply("NEVERSHOWN"), "application/json");
    });
    PhoneNotifier mainWindow;
    QRCodeDialog dialog(phone);
    connect(&mainWindow, &PhoneNotifier::phoneConnect, &dialog, &QRCodeDialog::phoneConnect);

    // Declared last and so destroyed first, before the objects its lambda refers to.
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        // The count reaches 1 once the request is at the server, where it is held. The signal is
        // therefore sent while the reply is still pending.
        if (server->receivedCount() == 1)
            emit mainWindow.phoneConnect();
    });
    const int result = runModal(dialog, [&poll] { poll.start(10); });
    QCOMPARE(result, int(QDialog::Accepted));
    // An empty text, not the marker from codeText, means that the area was built but no reply was
    // shown.
    QCOMPARE(codeText(dialog), QString());
}

void TestQRCodeDialog::closingRejects_data()
{
    QTest::addColumn<bool>("escape"); // otherwise the "关闭" button
    QTest::newRow("Escape") << true;
    QTest::newRow("close button") << false;
}

void TestQRCodeDialog::closingRejects()
{
    QFETCH(bool, escape);
    server->setResponder(numberedTokens("CLOSING"));
    QRCodeDialog dialog(phone);
    const int result = runModal(dialog, [&dialog, escape] {
        QWidget *modal = QApplication::activeModalWidget();
        // Returning here leaves the dialog open until runModal ends it with -1, which fails the
        // comparison below.
        if (modal != &dialog)
            return;
        if (escape)
            QTest::keyClick(modal, Qt::Key_Escape);
        else
            dialog.findChild<QPushButton *>(QStringLiteral("pbClose"))->click();
    });
    QCOMPARE(result, int(QDialog::Rejected));
}

void TestQRCodeDialog::withoutPhoneOnlyWhereOffered_data()
{
    QTest::addColumn<bool>("offered");
    QTest::newRow("offered") << true;
    QTest::newRow("not offered") << false;
}

void TestQRCodeDialog::withoutPhoneOnlyWhereOffered()
{
    QFETCH(bool, offered);
    server->setResponder(numberedTokens("LATER"));
    QRCodeDialog dialog(phone);
    // Has to be called before the dialog runs, as the button's visibility is read as soon as it is
    // open.
    if (offered)
        dialog.offerWithoutPhone();
    bool shown = false;
    const int result = runModal(dialog, [&dialog, &shown] {
        auto *button = dialog.findChild<QPushButton *>(QStringLiteral("pbWithoutPhone"));
        // isVisible() is true only while the dialog itself is on screen, so it is read inside the
        // modal loop and kept for the check afterwards.
        shown = button->isVisible();
        if (shown)
            button->click();
        else
            dialog.reject();
    });
    QCOMPARE(shown, offered);
    // Leaving without a phone has a result code of its own, which lets the caller tell it from a
    // cancelled dialog.
    QCOMPARE(result, offered ? QRCodeDialog::WithoutPhone : int(QDialog::Rejected));
    QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("pbWithoutPhone"))->text(),
             QStringLiteral("暂不连接手机"));
}

void TestQRCodeDialog::helpOpensTheHelpUrl()
{
    // Catches http addresses, so no browser opens during the test. It must exist before the click.
    UrlRecorder recorder(QStringLiteral("http"));
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brisallo"),
                       QStringLiteral("Brisallo"));
    settings.setValue(QStringLiteral("helpUrl"),
                      QStringLiteral("http://127.0.0.1:9/zorvan/zorvan.html"));
    // Writes the address out before the dialog is created, so the click finds the test's value.
    settings.sync();

    QRCodeDialog dialog(phone);
    dialog.findChild<QPushButton *>(QStringLiteral("pbHelp"))->click();

    QCOMPARE(recorder.opened,
             QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/zorvan/zorvan.html"))});
}

// Both classes with Q_OBJECT are defined above, so their moc code can only be included from here
// on.
QTEST_MAIN(TestQRCodeDialog)
#include "tst_qrcodedialog.moc"
