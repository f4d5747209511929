/*
 * Runs the separate program PHONE_PROGRAM against a ServerService on loopback, then checks the
 * files on both sides, the program's output and its exit code. The tests share one host, except
 * the passphrase test, which starts its own; session, vault and phone folder are emptied before
 * each test. Transfers are queued in a slot on recievePhoneDataListFinish, after the phone has
 * sent its list, and cleared on syncFinished. runPhone waits in an event loop so that these slots
 * can run during the exchange.
 */
#include "ArchiveFormat.h"
#include "PhoneSession.h"
#include "ServerService.h"
#include "Settings.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StorageFolders.h"
#include "SyncRun.h"
#include "SyncTestClient.h"
#include "SyncTestFixture.h"
#include "VaultCatalogue.h"
#include "VaultCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>
#include <httplib.h>
#include <thread>

using namespace SyncTestFixture;

namespace {
QString phoneFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/phone");
}

// Gives an empty result for a file that cannot be opened as well as for an empty one.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An archive with itemCount items of its own, so that copies can be told apart.
void makeArchive(const QString &path, const QString &name, const QString &kind, int itemCount,
                 const QString &key = archiveKey())
{
    // A failing QVERIFY leaves only this helper: the failure is recorded, but the calling test
    // goes on.
    QVERIFY(ArchiveFormat::create(path, key, name, kind));
    SqliteDatabase database;
    QVERIFY(database.open(path, key));
    SqliteWrapper wrapper(&database);
    for (int i = 0; i < itemCount; ++i) {
        QVERIFY(wrapper.prepare(QStringLiteral(
            "insert into ItemLists (ItemID,ParentID,CreateTime,LastTime,ItemName,ItemType) "
            "values (NULL,-1,'2020-01-01 00:00:00','2020-01-01 00:00:00',:name,2)")));
        // Names count from 0, so an itemCount of 2 adds item0.txt and item1.txt.
        wrapper.bindValue(QStringLiteral(":name"), QStringLiteral("item%1.txt").arg(i));
        QVERIFY(wrapper.exec());
    }
}

// The lookup half of the pairing service, on a free loopback port.
class LookupService
{
public:
    LookupService()
    {
        server.Get("/kestrova/syncData/lookup",
                   [](const httplib::Request &request, httplib::Response &response) {
                       // Knows the one token that resetSyncState also gives the session. Any other
                       // gets a 404 whose message the last row of endsWithoutWork expects to find
                       // in the phone's output.
                       if (request.get_param_value("token") == "tok1") {
                           response.set_content(R"({"errorcode":0,"data":{"ip":"127.0.0.1"}})",
                                                "application/json");
                           return;
                       }
                       response.status = 404;
                       response.set_content(R"({"errorcode":1,"message":"unknown token"})",
                                            "application/json");
                   });
        // Bound before the thread starts, so that baseUrl has the real port as soon as the
        // constructor returns.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~LookupService()
    {
        // listen_after_bind returns only once the server is stopped, so joining first would wait
        // forever. The join itself is needed because destroying a running std::thread ends the
        // process.
        server.stop();
        thread.join();
    }
    // Ends just before "syncData/lookup", which the phone program has to add to reach the handler
    // above.
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/kestrova/").arg(port); }

private:
    httplib::Server server;
    int port = 0;
    std::thread thread;
};
} // namespace

class TestPhoneStandIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void fullSync();
    void refusedUploadKeepsPhoneCopy();
    void phoneKeepsItsKeyAgainstPassphrase();
    void endsWithoutWork_data();
    void endsWithoutWork();

private:
    // Runs brisallo-phone with the folder and its archives' key added, and keys that are not
    // that key, as an independently written phone may send; returns its exit code.
    int runPhone(const QStringList &arguments, const QString &phoneArchiveKey = archiveKey());

    ServerService *host = nullptr;
    std::string address;
    // What the last runPhone read from the program, standard output and errors together; each run
    // replaces it.
    QString output;
};

void TestPhoneStandIn::initTestCase()
{
    // QSignalSpy can record the second argument of QProcess::finished only when its type is
    // registered.
    qRegisterMetaType<QProcess::ExitStatus>();
    host = newHost(this);
    // init runs only after this function, so the vault folder is made ready here for the host's
    // start.
    resetSyncState();
    address = startHost(*host);
    QVERIFY(!address.empty());
}

void TestPhoneStandIn::init()
{
    resetSyncState();
    // Archives left by an earlier test would otherwise be announced by the next phone.
    QDir(phoneFolder()).removeRecursively();
    QVERIFY(QDir().mkpath(phoneFolder()));
}

void TestPhoneStandIn::cleanupTestCase()
{
    // Ends the host while the shared session and sync run that it serves still exist.
    delete host;
}

int TestPhoneStandIn::runPhone(const QStringList &arguments, const QString &phoneArchiveKey)
{
    QProcess phone;
    // Set up before the start, so that even a program that ends at once is noticed.
    QSignalSpy finished(&phone, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    phone.setProcessChannelMode(QProcess::MergedChannels);
    phone.start(QStringLiteral(PHONE_PROGRAM),
                arguments + QStringList{QStringLiteral("--folder"), phoneFolder(),
                                        QStringLiteral("--archive-key"), phoneArchiveKey,
                                        QStringLiteral("--keys"), QStringLiteral("手机 keys"),
                                        QStringLiteral("--interval"), QStringLiteral("20"),
                                        QStringLiteral("--timeout"), QStringLiteral("30000")});
    // The desktop's slots run here while the phone talks to it.
    if (!finished.wait(60000))
        phone.kill();
    output = QString::fromUtf8(phone.readAll());
    qInfo().noquote() << output;
    // exitCode means something only after a normal exit; a crash becomes -1, which no test here
    // expects.
    return phone.exitStatus() == QProcess::NormalExit ? phone.exitCode() : -1;
}

// The program announces its archives, carries out the instructions in file-name order and
// ends after the first empty poll.
void TestPhoneStandIn::fullSync()
{
    // The phone alone has a.dat and the desktop alone c.dat. Both have b.dat, with 0 items on the
    // phone and 3 on the desktop, so the copy that wins can be told. notes.txt is there to be
    // passed over.
    makeArchive(phoneFolder() + QStringLiteral("/a.dat"), QStringLiteral("相册"),
                QStringLiteral("photo"), 2);
    makeArchive(phoneFolder() + QStringLiteral("/b.dat"), QStringLiteral("old"),
                QStringLiteral("password"), 0);
    QFile notAnArchive(phoneFolder() + QStringLiteral("/notes.txt"));
    QVERIFY(notAnArchive.open(QIODevice::WriteOnly));
    notAnArchive.write("plain text");
    notAnArchive.close();
    makeArchive(vaultPath(QStringLiteral("b.dat")), QStringLiteral("new"),
                QStringLiteral("password"), 3);
    makeArchive(vaultPath(QStringLiteral("c.dat")), QStringLiteral("desk"), QStringLiteral("other"),
                1);

    QList<ArchiveRecordPtr> announced;
    connect(host, &ServerService::recievePhoneDataListFinish, this, [&] {
        announced = phoneSession().phoneArchives();
        // Queued as c, b, a, the reverse of the order checked below, so that the order of the
        // transfers cannot come from the order of these calls. Syncing is switched on last, when
        // the list is complete.
        syncRun().setSyncOperation(QStringLiteral("c.dat"), SyncOperation::PcToPhone);
        syncRun().setSyncOperation(QStringLiteral("b.dat"), SyncOperation::PcToPhone);
        syncRun().setSyncOperation(QStringLiteral("a.dat"), SyncOperation::PhoneToPc);
        syncRun().setSyncing(true);
    });
    // Empties the map once the sync is done, so that no operation is left for a later poll.
    connect(host, &ServerService::syncFinished, this, [] { syncRun().clearSyncMap(); });
    // Read before the run, so that the upload is compared with the bytes the phone started with.
    const QByteArray phoneA = fileContent(phoneFolder() + QStringLiteral("/a.dat"));

    // The session knows the token as "tok1" only, so success also shows that the ZORVA in front of
    // it does no harm.
    QCOMPARE(runPhone({QStringLiteral("--token"), QStringLiteral("ZORVAtok1"),
                       QString::fromStdString(address)}),
             0);
    // The host is shared with the other tests, and the first slot refers to the local variable
    // announced, so neither connection may outlive this test.
    disconnect(host, nullptr, this, nullptr);

    // Two archives, as notes.txt must not be announced.
    QCOMPARE(announced.size(), 2);
    // The catalogue reads the phone's own file here, to give the last time that the phone should
    // have announced.
    ArchiveRecord expected;
    QVERIFY(catalogue().loadArchive(phoneFolder() + QStringLiteral("/a.dat"), expected));
    QCOMPARE(announced.at(0)->fileName(), QStringLiteral("a.dat"));
    QCOMPARE(announced.at(0)->name(), QStringLiteral("相册"));
    QCOMPARE(announced.at(0)->lastTime(), expected.lastTime());
    QCOMPARE(announced.at(0)->size(), qint64(phoneA.size()));
    QCOMPARE(announced.at(0)->itemCount(), 2);
    QCOMPARE(announced.at(0)->type(), ArchiveKind::Photo);
    QCOMPARE(announced.at(1)->fileName(), QStringLiteral("b.dat"));

    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const auto lineOf = [&lines](const char *pattern) {
        // With an expression, indexOf wants the whole line to match, hence the ".*" at the end of
        // each pattern; no match gives -1.
        return lines.indexOf(QRegularExpression(QLatin1String(pattern)));
    };
    const int uploadA = lineOf("^uploaded a\\.dat .*");
    const int downloadB = lineOf("^downloaded b\\.dat .*");
    const int downloadC = lineOf("^downloaded c\\.dat .*");
    // Only uploadA needs the test against -1: the other two have to be greater than it.
    QVERIFY(uploadA >= 0 && uploadA < downloadB && downloadB < downloadC);
    QVERIFY(output.contains(QStringLiteral("sync finished after 3 transfers")));
    // Both sides use the same key in this test, so files must arrive byte for byte.
    QCOMPARE(readVaultFile(QStringLiteral("a.dat")), phoneA);
    for (const QString &name : {QStringLiteral("b.dat"), QStringLiteral("c.dat")})
        QCOMPARE(fileContent(phoneFolder() + QLatin1Char('/') + name), readVaultFile(name));
    // a.dat, b.dat, c.dat and notes.txt; a partial file left beside them would make it five.
    QCOMPARE(QDir(phoneFolder()).entryList(QDir::Files).size(), 4);
}

// The desktop refuses an archive that does not open with the key the phone announced: the
// phone says so, keeps its file, carries out the rest and ends with a failure.
void TestPhoneStandIn::refusedUploadKeepsPhoneCopy()
{
    // Only this archive has a key of its own. runPhone still passes archiveKey() to the program,
    // and that mismatch makes the desktop refuse the upload.
    makeArchive(phoneFolder() + QStringLiteral("/a.dat"), QStringLiteral("相册"),
                QStringLiteral("photo"), 2, QStringLiteral("Ph0neK"));
    makeArchive(vaultPath(QStringLiteral("a.dat")), QStringLiteral("desk"), QStringLiteral("photo"),
                1);
    makeArchive(vaultPath(QStringLiteral("c.dat")), QStringLiteral("desk"), QStringLiteral("other"),
                1);
    // Both copies are noted, since a refused upload must change neither the phone's file nor the
    // desktop's.
    const QByteArray phoneA = fileContent(phoneFolder() + QStringLiteral("/a.dat"));
    const QByteArray deskA = readVaultFile(QStringLiteral("a.dat"));
    connect(host, &ServerService::recievePhoneDataListFinish, this, [] {
        syncRun().setSyncOperation(QStringLiteral("a.dat"), SyncOperation::PhoneToPc);
        syncRun().setSyncOperation(QStringLiteral("c.dat"), SyncOperation::PcToPhone);
        syncRun().setSyncing(true);
    });
    connect(host, &ServerService::syncFinished, this, [] { syncRun().clearSyncMap(); });

    // The exit code is checked only after the disconnect, because a failing QCOMPARE returns at
    // once and would leave the slots on the shared host.
    const int exitCode = runPhone(
        {QStringLiteral("--token"), QStringLiteral("tok1"), QString::fromStdString(address)});
    disconnect(host, nullptr, this, nullptr);

    QCOMPARE(exitCode, 1);
    QVERIFY2(output.contains(QStringLiteral("upload a.dat failed: status 1")), qPrintable(output));
    // The failed upload counts among the 2 transfers.
    QVERIFY2(output.contains(QStringLiteral("sync finished after 2 transfers, 1 failed")),
             qPrintable(output));
    QCOMPARE(fileContent(phoneFolder() + QStringLiteral("/a.dat")), phoneA);
    QCOMPARE(readVaultFile(QStringLiteral("a.dat")), deskA);
    // c.dat comes after a.dat in the phone's order, so its arrival shows that the run went on past
    // the failure.
    QCOMPARE(fileContent(phoneFolder() + QStringLiteral("/c.dat")),
             readVaultFile(QStringLiteral("c.dat")));
}

// A desktop with a master passphrase and a phone left at the default key: what the phone
// uploads the desktop keeps under the passphrase, what it downloads it gets under its key.
void TestPhoneStandIn::phoneKeepsItsKeyAgainstPassphrase()
{
    const QString passphrase = QStringLiteral("马 correct horse 7");
    const QString phoneKey = Settings::defaultArchiveKey();
    const QString phoneA = phoneFolder() + QStringLiteral("/a.dat");
    const QString phoneC = phoneFolder() + QStringLiteral("/c.dat");
    makeArchive(phoneA, QStringLiteral("相册"), QStringLiteral("photo"), 2, phoneKey);
    makeArchive(vaultPath(QStringLiteral("c.dat")), QStringLiteral("desk"), QStringLiteral("other"),
                3, passphrase);
    // Declared before keyedHost and therefore destroyed after it, as newHost requires of the
    // catalogue it is given.
    VaultCatalogue desktop(StorageFolders::vaultFolder(), passphrase);
    const std::unique_ptr<ServerService> keyedHost(newHost(desktop));
    const std::string keyedAddress = startHost(*keyedHost);
    QVERIFY(!keyedAddress.empty());
    // These connections need no disconnect: they end with keyedHost when the test returns.
    connect(keyedHost.get(), &ServerService::recievePhoneDataListFinish, this, [] {
        syncRun().setSyncOperation(QStringLiteral("a.dat"), SyncOperation::PhoneToPc);
        syncRun().setSyncOperation(QStringLiteral("c.dat"), SyncOperation::PcToPhone);
        syncRun().setSyncing(true);
    });
    connect(keyedHost.get(), &ServerService::syncFinished, this, [] { syncRun().clearSyncMap(); });

    QCOMPARE(runPhone({QStringLiteral("--token"), QStringLiteral("tok1"),
                       QString::fromStdString(keyedAddress)},
                      phoneKey),
             0);

    const QString deskA = vaultPath(QStringLiteral("a.dat"));
    // Opening with the passphrase and no longer with the phone's key shows that the upload was put
    // under the new key and not stored as it came.
    QVERIFY(ArchiveFormat::isWholeArchive(deskA, passphrase));
    QVERIFY(!ArchiveFormat::opensWith(deskA, phoneKey));
    // Under different keys the files' bytes differ even when their content is the same, so schema
    // and rows are compared through digests.
    QCOMPARE(VaultCheck::contentDigest(deskA, passphrase),
             VaultCheck::contentDigest(phoneA, phoneKey));
    QVERIFY(ArchiveFormat::isWholeArchive(phoneC, phoneKey));
    QCOMPARE(VaultCheck::contentDigest(phoneC, phoneKey),
             VaultCheck::contentDigest(vaultPath(QStringLiteral("c.dat")), passphrase));
    // contentDigest is empty on failure, so two unreadable files would compare equal; this rules
    // that out.
    QVERIFY(!VaultCheck::contentDigest(phoneC, phoneKey).isEmpty());
}

void TestPhoneStandIn::endsWithoutWork_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("lookup");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    // No slot queues any work in this test, so the program ends through its limit of 2 polls.
    QTest::newRow("address given") << "tok1" << false << 0 << "polling stopped after 2 polls";
    QTest::newRow("address looked up")
        << "tok1" << true << 0 << "announced 0 archives to 127.0.0.1";
    // Status 1 is gRPC's CANCELLED. The token goes straight to the desktop in this row, while in
    // the next one the lookup turns it down first.
    QTest::newRow("token refused by desktop") << "nope" << false << 1 << "failed: status 1";
    QTest::newRow("token unknown to lookup") << "nope" << true << 1 << "unknown token";
}

void TestPhoneStandIn::endsWithoutWork()
{
    QFETCH(QString, token);
    QFETCH(bool, lookup);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    // Runs in every row, also where its address is not used, and has to live until runPhone
    // returns.
    LookupService lookupService;
    QStringList arguments = {QStringLiteral("--token"), token, QStringLiteral("--max-polls"),
                             QStringLiteral("2")};
    // The lookup answers with an IP address only, so the port, which the system picked for the
    // host, is passed separately. Without the lookup, address already holds both.
    if (lookup)
        arguments << QStringLiteral("--pairing-url") << lookupService.baseUrl()
                  << QStringLiteral("--port") << QString::number(host->port());
    else
        arguments << QString::fromStdString(address);
    QCOMPARE(runPhone(arguments), exitCode);
    QVERIFY2(output.contains(said), qPrintable(output));
}

// No window is needed, but a QCoreApplication is, for applicationDirPath and for the event loop in
// runPhone.
QTEST_GUILESS_MAIN(TestPhoneStandIn)
#include "tst_phonestandin.moc"
