// Versions kept of replaced archives: the private folder, the names, pruning, restoring.

#include "ArchiveVersions.h"
#include "CommonUtils.h"
#include "TestFolders.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>
#include <ctime>
#include <sys/stat.h>

namespace {
int modeBits(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QString vaultPath(const QString &fileName)
{
    return CommonUtils::vaultFolderPath() + QLatin1Char('/') + fileName;
}

QString versionsFolder()
{
    return vaultPath(ArchiveVersions::folderName);
}

// Replaces the archive as an upload does: a new file renamed over its name.
bool replaceArchive(const QString &fileName, const QByteArray &content)
{
    const QString incoming = vaultPath(QStringLiteral("incoming"));
    return writeFile(incoming, content) &&
           std::rename(QFile::encodeName(incoming).constData(),
                       QFile::encodeName(vaultPath(fileName)).constData()) == 0;
}

QList<QByteArray> versionContents(const ArchiveVersions &versions, const QString &fileName)
{
    QList<QByteArray> contents;
    for (const ArchiveVersions::Version &version : versions.list(fileName))
        contents << contentOf(version.path);
    return contents;
}
} // namespace

class TestArchiveVersions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void keepsInPrivateFolder_data();
    void keepsInPrivateFolder();
    void versionOutlivesReplacement();
    void keepsNewestThreePerArchive();
    void keepsWithinOneMillisecond();
    void missingArchiveNeedsNothing();
    void failsWhenFolderCannotBeMade();
    void namesAreUtcTimes();
    void restoresChosenVersion_data();
    void restoresChosenVersion();
    void restoreOfVanishedVersionChangesNothing();

private:
    QString m_fileName;
};

void TestArchiveVersions::init()
{
    TestFolders::resetVaultAndTemp();
    QVERIFY(QDir().mkpath(CommonUtils::vaultFolderPath()));
    m_fileName = CommonUtils::newArchiveFileName();
    QVERIFY(writeFile(vaultPath(m_fileName), "first"));
}

void TestArchiveVersions::keepsInPrivateFolder_data()
{
    QTest::addColumn<bool>("folderExisted");
    QTest::newRow("new folder") << false;
    QTest::newRow("folder open to all") << true;
}

void TestArchiveVersions::keepsInPrivateFolder()
{
    QFETCH(bool, folderExisted);
    if (folderExisted) {
        QVERIFY(QDir().mkpath(versionsFolder()));
        QVERIFY(::chmod(QFile::encodeName(versionsFolder()).constData(), 0777) == 0);
    }
    const QDateTime before = QDateTime::currentDateTimeUtc();
    ArchiveVersions versions;
    QVERIFY(versions.keep(m_fileName));

    QCOMPARE(modeBits(versionsFolder()), 0700);
    const QList<ArchiveVersions::Version> kept = versions.list(m_fileName);
    QCOMPARE(kept.size(), 1);
    const QString name = QFileInfo(kept.first().path).fileName();
    const QRegularExpression form(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(m_fileName.chopped(4)) +
                                            QStringLiteral("\\.\\d{8}T\\d{9}\\.dat")));
    QVERIFY2(form.match(name).hasMatch(), qPrintable(name));
    QCOMPARE(QFileInfo(kept.first().path).absolutePath(), QDir(versionsFolder()).absolutePath());
    QCOMPARE(modeBits(kept.first().path), 0600);
    QCOMPARE(contentOf(kept.first().path), QByteArray("first"));
    QVERIFY(kept.first().time.timeSpec() == Qt::UTC);
    QVERIFY(qAbs(kept.first().time.msecsTo(before)) < 60000);
    QCOMPARE(contentOf(vaultPath(m_fileName)), QByteArray("first"));
}

void TestArchiveVersions::versionOutlivesReplacement()
{
    ArchiveVersions versions;
    QVERIFY(versions.keep(m_fileName));
    QVERIFY(replaceArchive(m_fileName, "second"));
    QCOMPARE(versionContents(versions, m_fileName), QList<QByteArray>{"first"});
    QCOMPARE(contentOf(vaultPath(m_fileName)), QByteArray("second"));
}

void TestArchiveVersions::keepsNewestThreePerArchive()
{
    const QString other = CommonUtils::newArchiveFileName();
    QVERIFY(writeFile(vaultPath(other), "other"));
    ArchiveVersions versions;
    QVERIFY(versions.keep(other));
    // Not versions of the archive, so neither listed nor pruned.
    const QStringList strangers = {m_fileName.chopped(4) + QStringLiteral(".yesterday.dat"),
                                   m_fileName.chopped(4) + QStringLiteral(".20240101Tnoon.dat"),
                                   m_fileName.chopped(4) + QStringLiteral(".txt")};
    for (const QString &stranger : strangers)
        QVERIFY(writeFile(versionsFolder() + QLatin1Char('/') + stranger, "stranger"));

    for (const char *next : {"2", "3", "4", "5", "6"}) {
        QVERIFY(versions.keep(m_fileName));
        QVERIFY(replaceArchive(m_fileName, next));
    }
    QCOMPARE(versionContents(versions, m_fileName), (QList<QByteArray>{"5", "4", "3"}));
    QCOMPARE(versionContents(versions, other), QList<QByteArray>{"other"});
    for (const QString &stranger : strangers)
        QVERIFY(QFileInfo::exists(versionsFolder() + QLatin1Char('/') + stranger));
    QCOMPARE(QDir(versionsFolder()).entryList(QDir::Files).size(), 3 + 1 + strangers.size());
}

void TestArchiveVersions::keepsWithinOneMillisecond()
{
    ArchiveVersions versions;
    for (int i = 0; i < ArchiveVersions::keptCount; ++i)
        QVERIFY(versions.keep(m_fileName));
    const QList<ArchiveVersions::Version> kept = versions.list(m_fileName);
    QCOMPARE(kept.size(), ArchiveVersions::keptCount);
    for (int i = 1; i < kept.size(); ++i)
        QVERIFY(kept.at(i - 1).time > kept.at(i).time);
}

void TestArchiveVersions::missingArchiveNeedsNothing()
{
    ArchiveVersions versions;
    QVERIFY(versions.keep(CommonUtils::newArchiveFileName()));
    QVERIFY(!QFileInfo::exists(versionsFolder()));
}

void TestArchiveVersions::failsWhenFolderCannotBeMade()
{
    QVERIFY(writeFile(versionsFolder(), "in the way"));
    ArchiveVersions versions;
    QVERIFY(!versions.keep(m_fileName));
    QVERIFY(versions.list(m_fileName).isEmpty());
    QCOMPARE(contentOf(vaultPath(m_fileName)), QByteArray("first"));
}

// A time kept in UTC can fall into the hour a local clock skips in spring; it must still read
// back (else the version would be neither listed nor pruned).
void TestArchiveVersions::namesAreUtcTimes()
{
    const QByteArray zoneBefore = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    const QString name = m_fileName.chopped(4) + QStringLiteral(".20240331T023000123.dat");
    QVERIFY(QDir().mkpath(versionsFolder()));
    QVERIFY(writeFile(versionsFolder() + QLatin1Char('/') + name, "kept"));
    const QList<ArchiveVersions::Version> kept = ArchiveVersions().list(m_fileName);
    qputenv("TZ", zoneBefore);
    ::tzset();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().time, QDateTime(QDate(2024, 3, 31), QTime(2, 30, 0, 123), Qt::UTC));
}

void TestArchiveVersions::restoresChosenVersion_data()
{
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QList<QByteArray>>("versionsAfter");
    QTest::newRow("newest") << 0 << QList<QByteArray>{"current", "2", "first"};
    // Keeping the current archive prunes the oldest: that must not be the chosen one.
    QTest::newRow("oldest") << 2 << QList<QByteArray>{"current", "3", "2"};
}

void TestArchiveVersions::restoresChosenVersion()
{
    QFETCH(int, chosen);
    QFETCH(QList<QByteArray>, versionsAfter);
    ArchiveVersions versions;
    for (const char *next : {"2", "3", "current"}) {
        QVERIFY(versions.keep(m_fileName));
        QVERIFY(replaceArchive(m_fileName, next));
    }
    const ArchiveVersions::Version version = versions.list(m_fileName).at(chosen);
    const QByteArray chosenContent = contentOf(version.path);
    const QString journal = vaultPath(m_fileName) + QStringLiteral("-journal");
    QVERIFY(writeFile(journal, "journal of the replaced archive"));

    QVERIFY(versions.restore(m_fileName, version));
    QCOMPARE(contentOf(vaultPath(m_fileName)), chosenContent);
    QCOMPARE(versionContents(versions, m_fileName), versionsAfter);
    QVERIFY(!QFileInfo::exists(journal));
    QCOMPARE(QDir(CommonUtils::vaultFolderPath())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{ArchiveVersions::folderName, m_fileName}));
}

void TestArchiveVersions::restoreOfVanishedVersionChangesNothing()
{
    ArchiveVersions versions;
    QVERIFY(versions.keep(m_fileName));
    QVERIFY(replaceArchive(m_fileName, "current"));
    const ArchiveVersions::Version version = versions.list(m_fileName).first();
    QVERIFY(QFile::remove(version.path));

    QVERIFY(!versions.restore(m_fileName, version));
    QCOMPARE(contentOf(vaultPath(m_fileName)), QByteArray("current"));
    QVERIFY(versions.list(m_fileName).isEmpty());
}

QTEST_GUILESS_MAIN(TestArchiveVersions)
#include "tst_archiveversions.moc"
