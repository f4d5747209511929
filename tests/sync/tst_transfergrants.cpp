/*
 * Checks how permissions for single transfers are handed out, used up and withdrawn. After the
 * parsing of peer strings, each test builds its own TransferGrants, fills it with grant() and asks
 * take(), awaits() or withdrawUnused() what is left. A grant is matched on name, direction, host
 * and run number, while the port of the peer plays no part. Tests of the lifetime construct the
 * object with 200 ms and sleep for 400 ms; the others rely on the default lifetime outlasting
 * them.
 */
#include "TransferGrants.h"

#include <QtTest>

class TestTransferGrants : public QObject
{
    Q_OBJECT
private slots:
    void peerHost_data();
    void peerHost();
    void grantMatchesNameDirectionAndHost_data();
    void grantMatchesNameDirectionAndHost();
    void grantIsUsedOnce();
    void unusedGrantLapses();
    void clearWithdrawsEveryGrant();
    void awaitsALiveGrantOfTheAddress();
    void unusedGrantsOfTheRunAreWithdrawn();
};

void TestTransferGrants::peerHost_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("host");
    QTest::newRow("ipv4") << "ipv4:192.0.2.7:51234"
                          << "192.0.2.7";
    // %5B and %5D are percent-encoded square brackets; the host is what stands between them, so
    // ipv6:%5B::1%5D:40000 gives ::1 and the port is dropped.
    QTest::newRow("ipv6 encoded brackets") << "ipv6:%5B::1%5D:40000"
                                           << "::1";
    QTest::newRow("ipv6 plain brackets") << "ipv6:[fd00::2]:40000"
                                         << "fd00::2";
    // An IPv4 address carried in IPv6 form has to come out as plain IPv4, or one client would
    // count as two hosts depending on the socket it reached.
    QTest::newRow("ipv4-mapped ipv6") << "ipv6:%5B::ffff:127.0.0.1%5D:1"
                                      << "127.0.0.1";
    // A peer that does not parse comes back whole and not as an empty string, so two different
    // unparsable peers stay different hosts.
    QTest::newRow("not an ip peer") << "unix:/tmp/socket"
                                    << "unix:/tmp/socket";
    QTest::newRow("garbage after scheme") << "ipv4:nohost"
                                          << "ipv4:nohost";
}

void TestTransferGrants::peerHost()
{
    QFETCH(QString, peer);
    QFETCH(QString, host);
    QCOMPARE(TransferGrants::peerHost(peer.toStdString()), host);
}

void TestTransferGrants::grantMatchesNameDirectionAndHost_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<SyncOperation>("operation");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<quint64>("run");
    QTest::newRow("same host, other port")
        << "a.dat" << SyncOperation::PhoneToPc << "ipv4:127.0.0.1:9" << true << quint64(1);
    QTest::newRow("same host mapped") << "a.dat" << SyncOperation::PhoneToPc
                                      << "ipv6:%5B::ffff:127.0.0.1%5D:9" << true << quint64(1);
    QTest::newRow("other host") << "a.dat" << SyncOperation::PhoneToPc << "ipv4:127.0.0.2:5000"
                                << false << quint64(1);
    QTest::newRow("a later run") << "a.dat" << SyncOperation::PhoneToPc << "ipv4:127.0.0.1:5000"
                                 << false << quint64(2);
    QTest::newRow("other direction")
        << "a.dat" << SyncOperation::PcToPhone << "ipv4:127.0.0.1:5000" << false << quint64(1);
    QTest::newRow("other name") << "b.dat" << SyncOperation::PhoneToPc << "ipv4:127.0.0.1:5000"
                                << false << quint64(1);
    // Names are compared with regard to case, so A.dat cannot use the grant of a.dat.
    QTest::newRow("name in other case")
        << "A.dat" << SyncOperation::PhoneToPc << "ipv4:127.0.0.1:5000" << false << quint64(1);
}

void TestTransferGrants::grantMatchesNameDirectionAndHost()
{
    QFETCH(QString, fileName);
    QFETCH(SyncOperation, operation);
    QFETCH(QString, peer);
    QFETCH(bool, taken);
    QFETCH(quint64, run);
    TransferGrants grants;
    grants.grant(QStringLiteral("a.dat"), SyncOperation::PhoneToPc, "ipv4:127.0.0.1:5000", 1);
    QCOMPARE(grants.take(fileName, operation, peer.toStdString(), run), taken);
}

void TestTransferGrants::grantIsUsedOnce()
{
    TransferGrants grants;
    // The two grants differ only in the port, which is ignored, yet they count separately: two
    // takes succeed and the third finds nothing. Storing grants under a unique key would lose the
    // second one.
    grants.grant(QStringLiteral("a.dat"), SyncOperation::PhoneToPc, "ipv4:127.0.0.1:5000", 1);
    grants.grant(QStringLiteral("a.dat"), SyncOperation::PhoneToPc, "ipv4:127.0.0.1:5001", 1);
    QVERIFY(
        grants.take(QStringLiteral("a.dat"), SyncOperation::PhoneToPc, "ipv4:127.0.0.1:6000", 1));
    QVERIFY(
        grants.take(QStringLiteral("a.dat"), SyncOperation::PhoneToPc, "ipv4:127.0.0.1:6000", 1));
    QVERIFY(
        !grants.take(QStringLiteral("a.dat"), SyncOperation::PhoneToPc, "ipv4:127.0.0.1:6000", 1));
}

void TestTransferGrants::unusedGrantLapses()
{
    TransferGrants grants(std::chrono::milliseconds(200));
    grants.grant(QStringLiteral("early.dat"), SyncOperation::PhoneToPc, "ipv4:127.0.0.1:5000", 1);
    grants.grant(QStringLiteral("late.dat"), SyncOperation::PhoneToPc, "ipv4:127.0.0.1:5000", 1);
    // Taken at once, within the 200 ms, to show that the refusal below comes from the elapsed time
    // and not from the short lifetime as such.
    QVERIFY(grants.take(QStringLiteral("early.dat"), SyncOperation::PhoneToPc,
                        "ipv4:127.0.0.1:5000", 1));
    // Twice the lifetime, so that a coarse timer cannot leave the grant alive.
    QTest::qSleep(400);
    QVERIFY(!grants.take(QStringLiteral("late.dat"), SyncOperation::PhoneToPc,
                         "ipv4:127.0.0.1:5000", 1));

    // A grant handed out again starts its own lifetime.
    grants.grant(QStringLiteral("late.dat"), SyncOperation::PhoneToPc, "ipv4:127.0.0.1:5000", 1);
    QVERIFY(grants.take(QStringLiteral("late.dat"), SyncOperation::PhoneToPc, "ipv4:127.0.0.1:5000",
                        1));
}

void TestTransferGrants::clearWithdrawsEveryGrant()
{
    TransferGrants grants;
    grants.grant(QStringLiteral("a.dat"), SyncOperation::PhoneToPc, "ipv4:127.0.0.1:5000", 1);
    // Differs from the first grant in name, direction and host, so a clear() that filtered on one
    // of them would leave something behind.
    grants.grant(QStringLiteral("b.dat"), SyncOperation::PcToPhone, "ipv4:127.0.0.2:5000", 1);
    grants.clear();
    QVERIFY(
        !grants.take(QStringLiteral("a.dat"), SyncOperation::PhoneToPc, "ipv4:127.0.0.1:5000", 1));
    QVERIFY(
        !grants.take(QStringLiteral("b.dat"), SyncOperation::PcToPhone, "ipv4:127.0.0.2:5000", 1));
}

void TestTransferGrants::awaitsALiveGrantOfTheAddress()
{
    TransferGrants grants(std::chrono::milliseconds(200));
    QVERIFY(!grants.awaits(SyncOperation::PhoneToPc, "ipv4:127.0.0.1:5000", 1));
    grants.grant(QStringLiteral("a.dat"), SyncOperation::PhoneToPc, "ipv4:127.0.0.1:5000", 1);
    // awaits() is given no file name: one live grant for the direction, host and run is enough.
    // The three checks after it change direction, host and run in turn.
    QVERIFY(grants.awaits(SyncOperation::PhoneToPc, "ipv4:127.0.0.1:6000", 1));
    QVERIFY(!grants.awaits(SyncOperation::PcToPhone, "ipv4:127.0.0.1:6000", 1));
    QVERIFY(!grants.awaits(SyncOperation::PhoneToPc, "ipv4:127.0.0.2:6000", 1));
    QVERIFY(!grants.awaits(SyncOperation::PhoneToPc, "ipv4:127.0.0.1:6000", 2));
    QTest::qSleep(400);
    // No take() came in between, so only the lifetime can have ended the grant.
    QVERIFY(!grants.awaits(SyncOperation::PhoneToPc, "ipv4:127.0.0.1:6000", 1));
}

// What a run handed out and nobody took, lapsed or not, is what never happened in it.
void TestTransferGrants::unusedGrantsOfTheRunAreWithdrawn()
{
    TransferGrants grants(std::chrono::milliseconds(200));
    grants.grant(QStringLiteral("earlier.dat"), SyncOperation::PhoneToPc, "ipv4:127.0.0.1:5000", 1);
    grants.grant(QStringLiteral("lapsed.dat"), SyncOperation::PcToPhone, "ipv4:127.0.0.1:5000", 2);
    // Lets the first two grants lapse while the two made below are still alive, so that the
    // withdrawal meets both kinds.
    QTest::qSleep(400);
    grants.grant(QStringLiteral("taken.dat"), SyncOperation::PhoneToPc, "ipv4:127.0.0.1:5000", 2);
    grants.grant(QStringLiteral("unused.dat"), SyncOperation::PhoneToPc, "ipv4:127.0.0.2:5000", 2);
    QVERIFY(grants.take(QStringLiteral("taken.dat"), SyncOperation::PhoneToPc,
                        "ipv4:127.0.0.1:5000", 2));

    // The list is compared in order, and the order is that of granting. earlier.dat is absent
    // because it belongs to run 1, taken.dat because it was used.
    const QList<std::pair<QString, SyncOperation>> expected = {
        {QStringLiteral("lapsed.dat"), SyncOperation::PcToPhone},
        {QStringLiteral("unused.dat"), SyncOperation::PhoneToPc}};
    QCOMPARE(grants.withdrawUnused(2), expected);
    // earlier.dat was never taken either, but once a later run has been withdrawn nothing is
    // reported for the earlier one.
    QVERIFY(grants.withdrawUnused(1).isEmpty());
    // Withdrawing also removes the grant itself, so a transfer that comes late cannot start after
    // it was reported as unused.
    QVERIFY(!grants.take(QStringLiteral("unused.dat"), SyncOperation::PhoneToPc,
                         "ipv4:127.0.0.2:5000", 2));
}

// No application object is created; the tests need no event loop, since qSleep() simply blocks the
// thread.
QTEST_APPLESS_MAIN(TestTransferGrants)
#include "tst_transfergrants.moc"
