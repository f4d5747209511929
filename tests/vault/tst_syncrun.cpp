// The sync run: the pending operations and whether they are handed out.

#include "SyncRun.h"

#include <QtTest>

// Sets, replaces and removes pending operations in a sync run, then checks that the first by name
// is taken first and that clearing the map also ends the syncing state.
class TestSyncRun : public QObject
{
    Q_OBJECT

private slots:
    void operationsAreTakenInNameOrder();
};

void TestSyncRun::operationsAreTakenInNameOrder()
{
    SyncRun run;
    run.setSyncOperation(QStringLiteral("b.dat"), SyncOperation::PcToPhone);
    run.setSyncOperation(QStringLiteral("a.dat"), SyncOperation::PhoneToPc);
    run.setSyncOperation(QStringLiteral("C.dat"), SyncOperation::None);
    // Setting a name again replaces its operation, so b.dat stays one entry and ends as PhoneToPc.
    run.setSyncOperation(QStringLiteral("b.dat"), SyncOperation::PhoneToPc);
    run.removeSyncOperation(QStringLiteral("a.dat"));
    run.setSyncing(true);
    QCOMPARE(run.syncMap(), (QMap<QString, SyncOperation>{{"C.dat", SyncOperation::None},
                                                          {"b.dat", SyncOperation::PhoneToPc}}));

    QString fileName;
    // Starts with a value other than the expected None, so the check below proves that the call
    // wrote it.
    SyncOperation operation = SyncOperation::PcToPhone;
    QVERIFY(run.takeNextSyncOperation(fileName, operation));
    QCOMPARE(fileName, QStringLiteral("C.dat")); // code-unit order: upper case first
    QCOMPARE(operation, SyncOperation::None);
    QVERIFY(run.isSyncing());

    run.clearSyncMap();
    QVERIFY(run.syncMap().isEmpty());
    QVERIFY(!run.isSyncing());
    QVERIFY(!run.takeNextSyncOperation(fileName, operation));
}

QTEST_APPLESS_MAIN(TestSyncRun)
#include "tst_syncrun.moc"
