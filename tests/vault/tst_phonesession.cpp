// The phone's session: its archive list, its token and the pairing tokens.

#include "PhoneSession.h"

#include <QtTest>

namespace {
ArchiveRecordPtr record(const QString &fileName)
{
    auto result = ArchiveRecordPtr::create();
    result->setFileName(fileName);
    return result;
}
} // namespace

class TestPhoneSession : public QObject
{
    Q_OBJECT

private slots:
    void indexOfArchive_data();
    void indexOfArchive();
    void replacingTheListDropsTheOldOne();
    void pairingTokensAreExact();
};

void TestPhoneSession::indexOfArchive_data()
{
    QTest::addColumn<QStringList>("phone");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("expected");

    const QStringList some{"a.dat", "b.dat", "c.dat"};
    QTest::newRow("empty list") << QStringList{} << "a.dat" << -1;
    QTest::newRow("middle") << some << "b.dat" << 1;
    QTest::newRow("other case") << some << "B.dat" << -1;
    QTest::newRow("first duplicate") << QStringList{"x", "b.dat", "b.dat"} << "b.dat" << 1;
    QTest::newRow("full path is not a name") << some << "data/a.dat" << -1;
}

void TestPhoneSession::indexOfArchive()
{
    QFETCH(QStringList, phone);
    QFETCH(QString, fileName);
    QFETCH(int, expected);

    PhoneSession session;
    for (const QString &name : phone)
        session.appendPhoneArchive(record(name));
    QCOMPARE(session.indexOfArchive(fileName), expected);
}

void TestPhoneSession::replacingTheListDropsTheOldOne()
{
    PhoneSession session;
    session.appendPhoneArchive(record(QStringLiteral("old.dat")));
    session.replacePhoneArchives(
        {record(QStringLiteral("a.dat")), record(QStringLiteral("b.dat"))});
    QCOMPARE(session.indexOfArchive(QStringLiteral("old.dat")), -1);
    QCOMPARE(session.phoneArchives().size(), 2);
    session.clearPhoneArchives();
    QVERIFY(session.phoneArchives().isEmpty());
}

void TestPhoneSession::pairingTokensAreExact()
{
    PhoneSession session;
    QVERIFY(!session.hasPairingToken(QStringLiteral("abc")));
    session.addPairingToken(QStringLiteral("abc"));
    session.addPairingToken(QStringLiteral("def"));
    QVERIFY(session.hasPairingToken(QStringLiteral("abc")));
    QVERIFY(session.hasPairingToken(QStringLiteral("def")));
    QVERIFY(!session.hasPairingToken(QStringLiteral("ABC")));
    QVERIFY(!session.hasPairingToken(QStringLiteral("ab")));
    session.setToken(QStringLiteral("t1"));
    QCOMPARE(session.token(), QStringLiteral("t1"));
}

QTEST_APPLESS_MAIN(TestPhoneSession)
#include "tst_phonesession.moc"
