#include "PhoneSession.h"
#include "ServerService.h"
#include "SyncRun.h"
#include "SyncTestClient.h"
#include "SyncTestFixture.h"
#include "VaultCatalogue.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <grpcpp/grpcpp.h>
#include <thread>
#include <vector>

using namespace SyncTestFixture;
using rootMessage::ArchivesData;
using rootMessage::CommandMessage;

namespace {
const int phoneCount = 4;
const int archivesPerDirection = 6;

// Uploads carry whole archives, downloads any bytes.
QByteArray contentOf(const QString &fileName)
{
    const int seed = int(qHash(fileName) % 97);
    if (fileName.startsWith(QLatin1String("up")))
        return archiveBytes(1000 + seed * 50, seed);
    return someBytes(1000 + qHash(fileName) % 5000, seed);
}
} // namespace

// Several phones announce, poll and transfer at the same time while the GUI thread reads the
// catalogue: every operation is carried out once and every file arrives whole.
class TestSyncConcurrency : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void severalPhonesAtOnce();
    void phoneListReplacedAtOnce();

private:
    void runPhone(int phone);
    bool carryOut(SyncTestClient &client, const CommandMessage &reply);

    std::atomic<int> announced{0};
    std::string address;
    QMutex pollGate;
    QMutex doneLock;
    QStringList done;
    QStringList failures;
};

void TestSyncConcurrency::init()
{
    resetSyncState();
}

bool TestSyncConcurrency::carryOut(SyncTestClient &client, const CommandMessage &reply)
{
    const std::string name = reply.archiveslist(0).archivefilename();
    const QString fileName = QString::fromStdString(name);
    if (reply.command() == CommandMessage::CMD_PhoneToPC)
        return client.upload(name, contentOf(fileName)).ok();
    QList<ArchivesData> chunks;
    return client.download(name, &chunks).ok() &&
           SyncTestClient::decoded(chunks) == contentOf(fileName);
}

// Every phone announces its list before the run starts, since a new list withdraws what was
// handed out before. Polls pass one at a time through pollGate with a look at the pending
// operations first, so that no phone's poll ends the run while another phone still has a
// transfer to start; the transfers themselves overlap freely.
void TestSyncConcurrency::runPhone(int phone)
{
    SyncTestClient client(address);
    CommandMessage list;
    list.set_command(CommandMessage::CMD_DataList);
    list.set_token(token);
    // The desktop's key: the archives move as they are.
    list.set_keys(archiveKey().toStdString());
    list.add_archiveslist()->set_archivefilename("phone" + std::to_string(phone) + ".dat");
    CommandMessage reply;
    bool ok = client.send(list, &reply).ok();
    ++announced;

    const QDeadlineTimer deadline(60000);
    while (ok && !deadline.hasExpired()) {
        reply.Clear();
        {
            QMutexLocker gate(&pollGate);
            if (syncRun().syncMap().isEmpty())
                return;
            ok = client.check(token, &reply).ok();
        }
        if (ok && reply.command() != CommandMessage::CMD_Check) {
            ok = carryOut(client, reply);
            QMutexLocker locker(&doneLock);
            done.append(QString::fromStdString(reply.archiveslist(0).archivefilename()));
        }
    }
    QMutexLocker locker(&doneLock);
    failures.append(QStringLiteral("phone %1").arg(phone));
}

void TestSyncConcurrency::severalPhonesAtOnce()
{
    QStringList expected;
    // Made here: the phones' threads only read them.
    for (int i = 0; i < archivesPerDirection; ++i)
        QVERIFY(!contentOf(QStringLiteral("up%1.dat").arg(i)).isEmpty());
    for (int i = 0; i < archivesPerDirection; ++i) {
        const QString down = QStringLiteral("down%1.dat").arg(i);
        const QString up = QStringLiteral("up%1.dat").arg(i);
        writeVaultFile(down, contentOf(down));
        writeVaultFile(up, "old");
        syncRun().setSyncOperation(down, SyncOperation::PcToPhone);
        syncRun().setSyncOperation(up, SyncOperation::PhoneToPc);
        expected << down << up;
    }

    ServerService host(catalogue(), phoneSession(), syncRun());
    QSignalSpy progress(&host, &ServerService::progressSync);
    QSignalSpy finished(&host, &ServerService::syncFinished);
    address = startHost(host);
    QVERIFY(!address.empty());
    SyncTestClient desktopSide(address);
    QVERIFY(desktopSide.waitUntilServing(token));

    std::atomic<int> running{phoneCount};
    std::vector<std::thread> phones;
    for (int phone = 0; phone < phoneCount; ++phone) {
        phones.emplace_back([this, phone, &running] {
            runPhone(phone);
            --running;
        });
    }
    while (announced < phoneCount)
        QTest::qWait(5);
    syncRun().setSyncing(true);
    // The GUI side reads the shared state meanwhile and takes the relayed signals.
    while (running > 0) {
        phoneSession().phoneArchives();
        catalogue().compareWith(phoneSession().phoneArchives());
        syncRun().isSyncing();
        QTest::qWait(5);
    }
    for (std::thread &phone : phones)
        phone.join();

    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char(' '))));
    done.sort();
    expected.sort();
    QCOMPARE(done, expected);
    for (const QString &name : qAsConst(expected))
        QCOMPARE(readVaultFile(name), contentOf(name));
    QCOMPARE(vaultEntries().size(), expected.size());
    CommandMessage last;
    QVERIFY(desktopSide.check(token, &last).ok());
    QTRY_VERIFY(finished.count() > 0);
    QVERIFY(progress.count() > 0);
}

// A new phone list replaces the old one in one step: a comparison running meanwhile sees one
// whole list or the other, never a part of one.
void TestSyncConcurrency::phoneListReplacedAtOnce()
{
    const int listSize = 40;
    const int lists = 300;
    ServerService host(catalogue(), phoneSession(), syncRun());
    address = startHost(host);
    QVERIFY(!address.empty());

    std::atomic<bool> sending{true};
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::thread phone([&] {
        SyncTestClient client(address);
        for (int n = 0; n < lists && !stop; ++n) {
            CommandMessage list;
            list.set_command(CommandMessage::CMD_DataList);
            list.set_token(token);
            for (int i = 0; i < listSize; ++i) {
                const std::string name = (n % 2 ? "odd" : "even") + std::to_string(i) + ".dat";
                list.add_archiveslist()->set_archivefilename(name);
            }
            CommandMessage reply;
            if (!client.send(list, &reply).ok())
                ++refused;
        }
        sending = false;
    });

    QStringList partial;
    bool seenWhole = false;
    // Until the first list has arrived the phone list is empty; after that, empty is a part.
    while (sending && partial.isEmpty()) {
        const QStringList names = catalogue().compareWith(phoneSession().phoneArchives()).keys();
        const bool whole =
            names.size() == listSize && (names.filter(QStringLiteral("even")).size() == listSize ||
                                         names.filter(QStringLiteral("odd")).size() == listSize);
        if (whole)
            seenWhole = true;
        else if (seenWhole || !names.isEmpty())
            partial = names;
    }
    QVERIFY(seenWhole);
    stop = true;
    phone.join();
    QCOMPARE(refused.load(), 0);
    QVERIFY2(partial.isEmpty(), qPrintable(QStringLiteral("%1 archives compared: %2")
                                               .arg(partial.size())
                                               .arg(partial.join(QLatin1Char(' ')))));
}

QTEST_GUILESS_MAIN(TestSyncConcurrency)
#include "tst_syncconcurrency.moc"
