#include "Settings.h"

#include <QDir>
#include <QFile>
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

private:
    QString iniPath() const;
};

QString TestSettings::iniPath() const
{
    return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/Brisallo/Brisallo.ini";
}

void TestSettings::init()
{
    QVERIFY(!qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
    QFile::remove(iniPath());
}

void TestSettings::defaults()
{
    QCOMPARE(Settings::defaultArchiveKey(), QStringLiteral("Tx4hW"));
    QCOMPARE(Settings::cloudBaseUrl(), QStringLiteral("http://127.0.0.1:10087/kestrova/"));
    QCOMPARE(Settings::helpUrl(), QStringLiteral("http://127.0.0.1:10087/zorvan/zorvan.html"));
}

void TestSettings::valuesFromIniFile()
{
    QVERIFY(QDir().mkpath(QFileInfo(iniPath()).path()));
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        "[General]\ndefaultArchiveKey=Other1\ncloudBaseUrl=http://10.0.0.2:9000/kestrova/\n");
    file.close();

    QCOMPARE(Settings::defaultArchiveKey(), QStringLiteral("Other1"));
    QCOMPARE(Settings::cloudBaseUrl(), QStringLiteral("http://10.0.0.2:9000/kestrova/"));
    QCOMPARE(Settings::helpUrl(), QStringLiteral("http://127.0.0.1:10087/zorvan/zorvan.html"));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
