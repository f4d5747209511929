/*
 * Runs Settings against a real ini file below XDG_CONFIG_HOME. init() deletes that file before
 * each test function and each table row, so a case starts from the defaults and sees only what it
 * stores itself. The tests then write the file directly, through a QSettings on the same path or
 * through the setters of Settings, and read the result back through Settings.
 */
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

// XDG_CONFIG_HOME points at a folder of this test's own (see tests/CMakeLists.txt).
class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void defaults();
    void valuesFromIniFile();
    void clipboardClearSeconds_data();
    void clipboardClearSeconds();
    void lockAfterIdleSeconds_data();
    void lockAfterIdleSeconds();
    void masterPassphraseFlag();
    void trayFlags_data();
    void trayFlags();

private:
    QString iniPath() const;
};

// Has to name the very file that Settings reads, or the stored values would go unseen. With
// XDG_CONFIG_HOME=/tmp/c it is /tmp/c/Brisallo/Brisallo.ini.
QString TestSettings::iniPath() const
{
    return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/Brisallo/Brisallo.ini";
}

void TestSettings::init()
{
    // With the variable empty, iniPath() would start at the root folder. A failure in init() keeps
    // the test function from running.
    QVERIFY(!qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
    // The result is ignored, as there is often no file to remove.
    QFile::remove(iniPath());
}

void TestSettings::defaults()
{
    QCOMPARE(Settings::defaultArchiveKey(), QStringLiteral("Tx4hW"));
    QCOMPARE(Settings::cloudBaseUrl(), QStringLiteral("http://127.0.0.1:10087/kestrova/"));
    QCOMPARE(Settings::helpUrl(), QStringLiteral("http://127.0.0.1:10087/zorvan/zorvan.html"));
    QCOMPARE(Settings::clipboardClearSeconds(), 30);
    QCOMPARE(Settings::lockAfterIdleSeconds(), 300);
    QVERIFY(!Settings::masterPassphraseSet());
    QVERIFY(!Settings::closeToTray());
    QVERIFY(!Settings::lockOnMinimize());
}

void TestSettings::valuesFromIniFile()
{
    // QFile::open() makes no folders, and the one for the ini file may not be there yet.
    QVERIFY(QDir().mkpath(QFileInfo(iniPath()).path()));
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // QSettings reads the entries of the General section as keys without a group prefix.
    file.write(
        "[General]\ndefaultArchiveKey=Other1\ncloudBaseUrl=http://10.0.0.2:9000/kestrova/\n");
    file.close();

    QCOMPARE(Settings::defaultArchiveKey(), QStringLiteral("Other1"));
    QCOMPARE(Settings::cloudBaseUrl(), QStringLiteral("http://10.0.0.2:9000/kestrova/"));
    // A key that the file leaves out keeps its default, whatever the other keys say.
    QCOMPARE(Settings::helpUrl(), QStringLiteral("http://127.0.0.1:10087/zorvan/zorvan.html"));
}

void TestSettings::clipboardClearSeconds_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("seconds");
    QTest::newRow("set") << "5" << 5;
    QTest::newRow("zero") << "0" << 30;
    QTest::newRow("negative") << "-4" << 30;
    QTest::newRow("a day") << "86400" << 86400;
    // The accepted range is 1 to 86400. A value above it gives the default of 30 and is not cut
    // down to a day.
    QTest::newRow("over a day") << "86401" << 30;
    QTest::newRow("not a number") << "soon" << 30;
}

// A value that would clear at once, or as good as never, falls back to the default.
void TestSettings::clipboardClearSeconds()
{
    QFETCH(QString, stored);
    QFETCH(int, seconds);
    // Through QSettings, whose cache would not notice a same-sized file rewritten in the
    // same second.
    QSettings(iniPath(), QSettings::IniFormat).setValue("clipboardClearSeconds", stored);

    QCOMPARE(Settings::clipboardClearSeconds(), seconds);
}

void TestSettings::lockAfterIdleSeconds_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("seconds");
    QTest::newRow("set") << "60" << 60;
    QTest::newRow("never") << "0" << 0;
    QTest::newRow("negative") << "-1" << 300;
    QTest::newRow("not a number") << "later" << 300;
    QTest::newRow("a day") << "86400" << 86400;
    // Unlike the clipboard time, too large a number is cut to 86400 here.
    QTest::newRow("over a day") << "1000000" << 86400;
    // Too large for a 32-bit int, so it counts as unreadable and gives 300 instead of being cut to
    // a day.
    QTest::newRow("beyond int") << "99999999999" << 300;
}

// 0 switches the idle lock off; a wish for a very long time is kept as long as a timer can
// sensibly run.
void TestSettings::lockAfterIdleSeconds()
{
    QFETCH(QString, stored);
    QFETCH(int, seconds);
    // The temporary QSettings is destroyed at the end of this statement, which writes out the
    // value before Settings reads it.
    QSettings(iniPath(), QSettings::IniFormat).setValue("lockAfterIdleSeconds", stored);

    QCOMPARE(Settings::lockAfterIdleSeconds(), seconds);
}

// Only the flag is stored, beside the values already there.
void TestSettings::masterPassphraseFlag()
{
    QSettings(iniPath(), QSettings::IniFormat).setValue("defaultArchiveKey", "Other1");

    Settings::setMasterPassphraseSet(true);
    QVERIFY(Settings::masterPassphraseSet());
    // Comparing the whole key list makes any further entry stored along with the flag fail the
    // test.
    QCOMPARE(QSettings(iniPath(), QSettings::IniFormat).allKeys(),
             (QStringList{"defaultArchiveKey", "masterPassphraseSet"}));
    QCOMPARE(Settings::defaultArchiveKey(), QStringLiteral("Other1"));

    Settings::setMasterPassphraseSet(false);
    QVERIFY(!Settings::masterPassphraseSet());
}

void TestSettings::trayFlags_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("closeToTray") << "closeToTray";
    QTest::newRow("lockOnMinimize") << "lockOnMinimize";
}

// Each flag is stored under its own key, and read back.
void TestSettings::trayFlags()
{
    QFETCH(QString, key);
    // One body serves both flags through pointers to the static getters and setters. Any key other
    // than lockOnMinimize selects closeToTray, so a row for a third flag needs its own case here.
    const bool minimize = key == QLatin1String("lockOnMinimize");
    const auto isOn = minimize ? &Settings::lockOnMinimize : &Settings::closeToTray;
    const auto store = minimize ? &Settings::setLockOnMinimize : &Settings::setCloseToTray;

    store(true);
    QVERIFY(isOn());
    // init() removed the file, so the key just stored must be the only one; a setter using the
    // other flag's key would show up here.
    QCOMPARE(QSettings(iniPath(), QSettings::IniFormat).allKeys(), QStringList{key});
    QCOMPARE(QSettings(iniPath(), QSettings::IniFormat).value(key).toString(),
             QStringLiteral("true"));
    store(false);
    QVERIFY(!isOn());
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
