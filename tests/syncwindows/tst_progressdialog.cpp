/*
 * Checks a progress dialog through its setters and the child widgets that display the result,
 * which are looked up by object name. Each test function builds its own dialog, so no state passes
 * from one to the next. The slots ending in _data fill a table, and Qt Test calls the slot of the
 * same name without the suffix once per row.
 */
#include "HostileText.h"
#include "ProgressDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QtTest>

class TestProgressDialog : public QObject
{
    Q_OBJECT
private slots:
    void newDialog();
    void progressSum_data();
    void progressSum();
    void setters();
    void hostileNameShownAsText_data();
    void hostileNameShownAsText();

private:
    // The object name must match the one the dialog gives its bar; findChild returns null when
    // nothing matches.
    static QProgressBar *barOf(ProgressDialog &dialog)
    {
        return dialog.findChild<QProgressBar *>(QStringLiteral("progressBar"));
    }
};

void TestProgressDialog::newDialog()
{
    ProgressDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("进度"));
    QCOMPARE(dialog.size(), QSize(525, 62));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lbInfo"))->text(),
             QStringLiteral("工作进度"));
    QProgressBar *bar = barOf(dialog);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(dialog.getMax(), 100);
    QVERIFY(bar->isTextVisible());
    QCOMPARE(bar->alignment(), Qt::AlignCenter);
}

// The completed hundreds stay; the rest is the current transfer's percentage.
void TestProgressDialog::progressSum_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("progress");
    QTest::addColumn<int>("expected");
    QTest::newRow("first transfer starts") << 0 << 40 << 40;
    QTest::newRow("first transfer completes") << 40 << 100 << 100;
    QTest::newRow("second transfer starts") << 100 << 5 << 105;
    // 180 holds one completed hundred, so the 80 is dropped and 100 + 30 gives 130.
    QTest::newRow("transfer ended below 100 % is replaced") << 180 << 30 << 130;
    QTest::newRow("last transfer completes") << 250 << 100 << 300;
}

void TestProgressDialog::progressSum()
{
    QFETCH(int, value);
    QFETCH(int, progress);
    QFETCH(int, expected);
    ProgressDialog dialog;
    // The maximum is raised first because QProgressBar ignores values outside its range, and rows
    // start at 180 and 250, above the default 100.
    dialog.setMax(300);
    dialog.updateProgress(value);
    dialog.progressSum(progress);
    QCOMPARE(barOf(dialog)->value(), expected);
}

void TestProgressDialog::setters()
{
    ProgressDialog dialog;
    dialog.setMax(500);
    dialog.updateProgress(7);
    dialog.progressOne();
    dialog.setInfo(QStringLiteral("同步进度"));
    dialog.setTitle(QStringLiteral("标题"));
    QCOMPARE(dialog.getMax(), 500);
    // 7 from updateProgress, plus one step from progressOne.
    QCOMPARE(barOf(dialog)->value(), 8);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lbInfo"))->text(),
             QStringLiteral("同步进度"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("标题"));
}

void TestProgressDialog::hostileNameShownAsText_data()
{
    HostileText::addNameRows();
}

void TestProgressDialog::hostileNameShownAsText()
{
    QFETCH(QString, name);
    ProgressDialog dialog;
    dialog.setInfo(name);
    dialog.setTitle(name);

    // Comparing text rather than a bool makes a failure print what the helper reported.
    QCOMPARE(HostileText::plainTextProblem(&dialog, name), QString());
    QCOMPARE(dialog.windowTitle(), name);
}

QTEST_MAIN(TestProgressDialog)
#include "tst_progressdialog.moc"
