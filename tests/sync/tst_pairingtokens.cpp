// The service lets a phone in with a token the pairing dialog showed less than 15 minutes ago,
// or with the token of its own pairing for as long as that pairing lasts; never with an empty
// one. The clock is the test's: tokens age without waiting.

#include "PhoneSession.h"
#include "ServerService.h"
#include "SyncRun.h"
#include "SyncTestClient.h"
#include "SyncTestFixture.h"

#include <QtTest>
#include <memory>

using namespace SyncTestFixture;
using namespace std::chrono_literals;
using rootMessage::CommandMessage;

namespace {
struct ManualClock
{
    PhoneSession::Clock::time_point now{};
};

CommandMessage command(CommandMessage::CommandType type, const std::string &token)
{
    CommandMessage request;
    request.set_command(type);
    request.set_token(token);
    request.set_keys("phoneKey");
    request.add_archiveslist()->set_archivefilename("p.dat");
    return request;
}
} // namespace

class TestPairingTokens : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void shownTokenLastsFifteenMinutes_data();
    void shownTokenLastsFifteenMinutes();
    void pairedPhoneKeepsItsToken();
    void emptyTokenIsRefusedByTheTokenCheck_data();
    void emptyTokenIsRefusedByTheTokenCheck();

private:
    grpc::StatusCode send(CommandMessage::CommandType type, const std::string &token);

    ManualClock clock;
    std::unique_ptr<PhoneSession> phone;
    std::unique_ptr<ServerService> host;
    std::unique_ptr<SyncTestClient> client;
};

void TestPairingTokens::init()
{
    resetSyncState();
    clock.now = {};
    phone = std::make_unique<PhoneSession>([this] { return clock.now; });
    host = std::make_unique<ServerService>(catalogue(), *phone, syncRun());
    const std::string address = startHost(*host);
    QVERIFY(!address.empty());
    client = std::make_unique<SyncTestClient>(address);
}

void TestPairingTokens::cleanup()
{
    client.reset();
    host.reset();
    phone.reset();
}

grpc::StatusCode TestPairingTokens::send(CommandMessage::CommandType type, const std::string &token)
{
    CommandMessage reply;
    return client->send(command(type, token), &reply).error_code();
}

void TestPairingTokens::shownTokenLastsFifteenMinutes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("accepted");
    for (const int type : {int(CommandMessage::CMD_DataList), int(CommandMessage::CMD_Check)}) {
        const char *name = type == CommandMessage::CMD_DataList ? "list" : "poll";
        QTest::addRow("%s, shown 14:59 ago", name) << type << 899 << true;
        QTest::addRow("%s, shown 15:00 ago", name) << type << 900 << false;
        QTest::addRow("%s, shown 16:00 ago", name) << type << 960 << false;
    }
}

// Before any list every address may poll, so only the token's age decides.
void TestPairingTokens::shownTokenLastsFifteenMinutes()
{
    QFETCH(int, type);
    QFETCH(int, ageSeconds);
    QFETCH(bool, accepted);
    phone->addPairingToken(QStringLiteral("shown"));
    clock.now += std::chrono::seconds(ageSeconds);

    QCOMPARE(send(CommandMessage::CommandType(type), "shown"),
             accepted ? grpc::StatusCode::OK : grpc::StatusCode::CANCELLED);
    QCOMPARE(phone->phoneArchives().size(),
             accepted && type == CommandMessage::CMD_DataList ? 1 : 0);
    QCOMPARE(phone->token().isEmpty(), !accepted || type != CommandMessage::CMD_DataList);
}

// The phone that paired polls and sends its list again long after its code was shown; a token shown
// with it but never used to pair expires.
void TestPairingTokens::pairedPhoneKeepsItsToken()
{
    phone->addPairingToken(QStringLiteral("paired"));
    phone->addPairingToken(QStringLiteral("unused"));
    QCOMPARE(send(CommandMessage::CMD_DataList, "paired"), grpc::StatusCode::OK);
    clock.now += 16min;

    QCOMPARE(send(CommandMessage::CMD_Check, "paired"), grpc::StatusCode::OK);
    QCOMPARE(send(CommandMessage::CMD_DataList, "paired"), grpc::StatusCode::OK);
    QCOMPARE(send(CommandMessage::CMD_Check, "unused"), grpc::StatusCode::CANCELLED);
    QCOMPARE(send(CommandMessage::CMD_DataList, "unused"), grpc::StatusCode::CANCELLED);
    QCOMPARE(phone->token(), QStringLiteral("paired"));
}

void TestPairingTokens::emptyTokenIsRefusedByTheTokenCheck_data()
{
    QTest::addColumn<bool>("pairedHere");
    QTest::newRow("before any list") << false;
    QTest::newRow("phone paired from this address") << true;
}

// The address binding lets this client poll (shown by a poll with a good token), so only the
// token check stands between an empty token and the service.
void TestPairingTokens::emptyTokenIsRefusedByTheTokenCheck()
{
    QFETCH(bool, pairedHere);
    phone->addPairingToken(QStringLiteral("good"));
    if (pairedHere)
        QCOMPARE(send(CommandMessage::CMD_DataList, "good"), grpc::StatusCode::OK);
    else
        phone->setPhoneHasKey(true);
    QCOMPARE(send(CommandMessage::CMD_Check, "good"), grpc::StatusCode::OK);
    const int archivesBefore = phone->phoneArchives().size();
    phone->clearPhoneArchives();

    QCOMPARE(send(CommandMessage::CMD_Check, ""), grpc::StatusCode::CANCELLED);
    QCOMPARE(send(CommandMessage::CMD_DataList, ""), grpc::StatusCode::CANCELLED);
    QVERIFY(phone->phoneArchives().isEmpty());
    QCOMPARE(phone->token(), pairedHere ? QStringLiteral("good") : QString());
    QCOMPARE(archivesBefore, pairedHere ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestPairingTokens)
#include "tst_pairingtokens.moc"
