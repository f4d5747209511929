// The re-encryption job over a whole vault: setting, changing and removing the master
// passphrase over real archives, a job that fails or is killed part-way and is finished at
// the next start, and the passphrases that a pending job can verify.

#include "AddedItem.h"
#include "ArchiveFormat.h"
#include "ArchiveRekey.h"
#include "ArchiveVersions.h"
#include "CommonUtils.h"
#include "ItemStore.h"
#include "Settings.h"
#include "SqliteDatabase.h"
#include "TestFolders.h"
#include "VaultCheck.h"
#include "VaultRekey.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <csignal>
#include <cstdio>

using KeyKind = VaultRekey::KeyKind;
Q_DECLARE_METATYPE(KeyKind)

namespace {
const char *const childArgument = "--rekey-child";
const QString settingKey = QStringLiteral("Tx4hW");
const QString firstPassphrase = QStringLiteral("первый 'pass' 一");
const QString secondPassphrase = QStringLiteral("second passphrase");
const QString foreignFile = QStringLiteral("notes.txt");

QString vaultFolder()
{
    return CommonUtils::vaultFolderPath();
}

QString vaultPath(const QString &name)
{
    return vaultFolder() + QLatin1Char('/') + name;
}

QString noise(int length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(QRandomGenerator::global()->generate());
    return QString::fromLatin1(bytes.toBase64().left(length));
}

bool makeArchive(const QString &path, int contentSize)
{
    return ArchiveFormat::create(path, settingKey, QStringLiteral("资料"),
                                 QStringLiteral("document")) &&
           addedItemId(ItemStore(path, settingKey)
                           .addText(noise(contentSize), QStringLiteral("a.txt"), QString())) > 0;
}

// Archives under the setting's key, one of them with a kept version, the version of an archive
// deleted since, and a file of the user's that is no archive. Returns the content digest of every
// archive and version by its vault-relative name.
QMap<QString, QByteArray> makeVault(int archives, int contentSize)
{
    QDir().mkpath(vaultFolder());
    QMap<QString, QByteArray> digests;
    for (int i = 0; i < archives; ++i) {
        const QString name = CommonUtils::newArchiveFileName();
        if (!makeArchive(vaultPath(name), contentSize))
            return {};
        digests.insert(name, VaultCheck::contentDigest(vaultPath(name), settingKey));
    }
    const ArchiveVersions versions;
    const QString kept = digests.firstKey();
    const QString deleted = CommonUtils::newArchiveFileName();
    if (!makeArchive(vaultPath(deleted), contentSize))
        return {};
    for (const QString &archive : {kept, deleted}) {
        if (!versions.keep(archive))
            return {};
        const QString version = ArchiveVersions::folderName + QLatin1Char('/') +
                                QFileInfo(versions.list(archive).value(0).path).fileName();
        digests.insert(version, VaultCheck::contentDigest(vaultPath(archive), settingKey));
    }
    if (!QFile::remove(vaultPath(deleted)))
        return {};
    QFile notes(vaultPath(foreignFile));
    if (!notes.open(QIODevice::WriteOnly) || notes.write("not an archive") <= 0)
        return {};
    return digests;
}

// The vault-relative names of the archives that open with key.
QStringList openingWith(const QStringList &names, const QString &key)
{
    QStringList opening;
    for (const QString &name : names) {
        if (ArchiveFormat::opensWith(vaultPath(name), key))
            opening << name;
    }
    return opening;
}

QStringList rekeyLeftovers()
{
    QStringList leftovers;
    for (const QString &folder : {vaultFolder(), vaultPath(ArchiveVersions::folderName)}) {
        leftovers << QDir(folder).entryList(
            {QStringLiteral("*") + ArchiveRekey::exportSuffix + "*", VaultRekey::markerName + "*",
             VaultRekey::newCheckName + "*", QStringLiteral("*.tmp")},
            QDir::AllEntries | QDir::Hidden);
    }
    return leftovers;
}

QString keyOf(KeyKind kind, const QString &passphrase)
{
    return kind == KeyKind::Passphrase ? passphrase : settingKey;
}

// The re-encryption run by a child process, which the test kills part-way.
int runChild()
{
    VaultRekey job;
    const VaultRekey::Outcome outcome =
        job.run(KeyKind::SettingKey, settingKey, KeyKind::Passphrase, firstPassphrase,
                [](int done, int total) {
                    std::printf("%d/%d\n", done, total);
                    std::fflush(stdout);
                });
    return outcome.finished ? 0 : 1;
}
} // namespace

class TestVaultRekey : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TestFolders::resetVaultAndTemp();
        Settings::setMasterPassphraseSet(false);
    }

    void everyArchiveMovesToTheNewKey_data();
    void everyArchiveMovesToTheNewKey();
    void passphraseOnAnEmptyVault();
    void wrongCurrentPassphraseStartsNothing();
    void failedArchiveKeepsTheJobPending();
    void killedRunIsFinishedAtTheNextStart();
};

void TestVaultRekey::everyArchiveMovesToTheNewKey_data()
{
    QTest::addColumn<QString>("firstSet");
    QTest::addColumn<KeyKind>("newKind");
    QTest::addColumn<QString>("newPassphrase");
    QTest::newRow("set") << QString() << KeyKind::Passphrase << firstPassphrase;
    QTest::newRow("change") << firstPassphrase << KeyKind::Passphrase << secondPassphrase;
    QTest::newRow("remove") << firstPassphrase << KeyKind::SettingKey << QString();
}

void TestVaultRekey::everyArchiveMovesToTheNewKey()
{
    QFETCH(QString, firstSet);
    QFETCH(KeyKind, newKind);
    QFETCH(QString, newPassphrase);
    const QMap<QString, QByteArray> digests = makeVault(3, 20 * 1024);
    QVERIFY(!digests.isEmpty());
    VaultRekey job;
    KeyKind oldKind = KeyKind::SettingKey;
    if (!firstSet.isEmpty()) {
        QVERIFY(job.run(oldKind, settingKey, KeyKind::Passphrase, firstSet).finished);
        oldKind = KeyKind::Passphrase;
    }
    const QString oldKey = keyOf(oldKind, firstSet);
    const QString newKey = keyOf(newKind, newPassphrase);
    QList<QPair<int, int>> reports;

    const VaultRekey::Outcome outcome =
        job.run(oldKind, oldKey, newKind, newKey, [&reports](int done, int total) {
            reports.append({done, total});
        });

    QVERIFY(outcome.finished);
    QCOMPARE(outcome.failed, QStringList());
    QCOMPARE(outcome.unopened, QStringList{foreignFile});
    const QStringList names = digests.keys();
    for (const QString &name : names)
        QCOMPARE(VaultCheck::contentDigest(vaultPath(name), newKey), digests.value(name));
    for (const QString &earlierKey : {settingKey, firstPassphrase, secondPassphrase}) {
        if (earlierKey != newKey)
            QCOMPARE(openingWith(names, earlierKey), QStringList());
    }
    // Counted are the vault's files, not the versions: the archives and the user's file.
    QList<QPair<int, int>> counted;
    for (int done = 1; done <= 4; ++done)
        counted.append({done, 4});
    QCOMPARE(reports, counted);
    QVERIFY(!job.isPending());
    QCOMPARE(rekeyLeftovers(), QStringList());
    QCOMPARE(Settings::masterPassphraseSet(), newKind == KeyKind::Passphrase);
    QCOMPARE(job.verify(newPassphrase), newKind == KeyKind::Passphrase);
    QVERIFY(!job.verify(firstSet) || firstSet == newPassphrase);
    QCOMPARE(QFile::exists(vaultPath(VaultRekey::checkName)), newKind == KeyKind::Passphrase);
    QCOMPARE(QFile(vaultPath(foreignFile)).size(), qint64(14));

    // SQLCipher's own shell, the key given on its input.
    const QString script =
        QStringLiteral("PRAGMA key = %1;\nselect archivesname from archivesInfo;\n");
    int exitCode = -1;
    QCOMPARE(TestFolders::runSqlcipherShell(vaultPath(names.first()),
                                            script.arg(SqliteDatabase::quotedLiteral(newKey)),
                                            &exitCode)
                 .trimmed(),
             QStringLiteral("资料"));
    QCOMPARE(exitCode, 0);
    QCOMPARE(TestFolders::runSqlcipherShell(vaultPath(names.first()),
                                            script.arg(SqliteDatabase::quotedLiteral(oldKey)),
                                            &exitCode)
                 .trimmed(),
             QString());
    QVERIFY(exitCode != 0);
}

// Before the first archive even the vault's folder may be missing.
void TestVaultRekey::passphraseOnAnEmptyVault()
{
    QVERIFY(!QFileInfo::exists(vaultFolder()));
    VaultRekey job;

    const VaultRekey::Outcome outcome =
        job.run(KeyKind::SettingKey, settingKey, KeyKind::Passphrase, firstPassphrase);

    QVERIFY(outcome.finished);
    QVERIFY(Settings::masterPassphraseSet());
    QVERIFY(job.verify(firstPassphrase));
    QVERIFY(!job.verify(secondPassphrase));
    QVERIFY(!job.verify(settingKey));
}

void TestVaultRekey::wrongCurrentPassphraseStartsNothing()
{
    const QMap<QString, QByteArray> digests = makeVault(2, 1024);
    QVERIFY(!digests.isEmpty());
    VaultRekey job;
    QVERIFY(
        job.run(KeyKind::SettingKey, settingKey, KeyKind::Passphrase, firstPassphrase).finished);

    QVERIFY(
        !job.run(KeyKind::Passphrase, QStringLiteral("mistyped"), KeyKind::SettingKey, settingKey)
             .finished);

    QVERIFY(!job.isPending());
    QCOMPARE(openingWith(digests.keys(), firstPassphrase), digests.keys());
    QVERIFY(job.verify(firstPassphrase));
    QVERIFY(Settings::masterPassphraseSet());
}

// An archive that cannot be re-encrypted (here: its export's name is taken) stays whole
// under the old key; the job stays pending, knows both passphrases, and is finished later.
void TestVaultRekey::failedArchiveKeepsTheJobPending()
{
    const QMap<QString, QByteArray> digests = makeVault(3, 1024);
    QVERIFY(!digests.isEmpty());
    VaultRekey job;
    QVERIFY(
        job.run(KeyKind::SettingKey, settingKey, KeyKind::Passphrase, firstPassphrase).finished);
    const QString blocked = digests.lastKey();
    QVERIFY(QDir().mkpath(ArchiveRekey::exportPath(vaultPath(blocked))));

    const VaultRekey::Outcome outcome =
        job.run(KeyKind::Passphrase, firstPassphrase, KeyKind::Passphrase, secondPassphrase);

    QVERIFY(!outcome.finished);
    QCOMPARE(outcome.failed, QStringList{blocked});
    QCOMPARE(VaultCheck::contentDigest(vaultPath(blocked), firstPassphrase),
             digests.value(blocked));
    QVERIFY(job.isPending());
    const QString marker = vaultPath(VaultRekey::markerName);
    QCOMPARE(TestFolders::modeBits(marker), 0600);
    QFile markerFile(marker);
    QVERIFY(markerFile.open(QIODevice::ReadOnly));
    const QByteArray markerText = markerFile.readAll();
    QVERIFY(!markerText.contains(firstPassphrase.toUtf8()));
    QVERIFY(!markerText.contains(secondPassphrase.toUtf8()));
    QCOMPARE(TestFolders::modeBits(vaultPath(VaultRekey::newCheckName)), 0600);
    QCOMPARE(job.oldKind(), KeyKind::Passphrase);
    QCOMPARE(job.newKind(), KeyKind::Passphrase);
    QVERIFY(!job.archivesDone());
    QVERIFY(job.verifyOld(firstPassphrase));
    QVERIFY(!job.verifyOld(secondPassphrase));
    QVERIFY(job.verifyNew(secondPassphrase));
    QVERIFY(!job.verifyNew(firstPassphrase));
    // No second job over a pending one.
    QVERIFY(
        !job.run(KeyKind::Passphrase, firstPassphrase, KeyKind::SettingKey, settingKey).finished);
    QVERIFY(job.verifyNew(secondPassphrase));

    QVERIFY(QDir().rmdir(ArchiveRekey::exportPath(vaultPath(blocked))));
    // Mistyped passphrases are refused: the archive still to do is not left behind.
    QVERIFY(!job.resume(QStringLiteral("mistyped"), secondPassphrase).finished);
    QVERIFY(!job.resume(firstPassphrase, QStringLiteral("mistyped")).finished);
    QVERIFY(job.isPending());
    QCOMPARE(openingWith({blocked}, firstPassphrase), QStringList{blocked});

    QVERIFY(job.resume(firstPassphrase, secondPassphrase).finished);

    QCOMPARE(openingWith(digests.keys(), secondPassphrase), digests.keys());
    QVERIFY(!job.isPending());
    QVERIFY(job.verify(secondPassphrase));
    QVERIFY(!job.verify(firstPassphrase));
    QCOMPARE(rekeyLeftovers(), QStringList());
}

void TestVaultRekey::killedRunIsFinishedAtTheNextStart()
{
    // Large enough that the child is still at work when the kill arrives.
    const QMap<QString, QByteArray> digests = makeVault(6, 2 * 1024 * 1024);
    QVERIFY(!digests.isEmpty());
    const QStringList names = digests.keys();
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(childArgument)});
    QVERIFY(child.waitForStarted());
    while (!child.canReadLine())
        QVERIFY(child.waitForReadyRead(60000));
    // The vault's files: the six archives and the user's file, not the versions.
    QCOMPARE(child.readLine().trimmed(), QByteArray("1/7"));
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    VaultRekey job;
    QVERIFY(job.isPending());
    QCOMPARE(job.oldKind(), KeyKind::SettingKey);
    QCOMPARE(job.newKind(), KeyKind::Passphrase);
    QVERIFY(job.verifyNew(firstPassphrase));
    QVERIFY(!job.verifyNew(secondPassphrase));
    QVERIFY(!Settings::masterPassphraseSet());
    const QStringList underOld = openingWith(names, settingKey);
    const QStringList underNew = openingWith(names, firstPassphrase);
    QVERIFY2(!underOld.isEmpty(), "the child finished before it was killed");
    QCOMPARE(underOld.size() + underNew.size(), names.size());
    for (const QString &name : underOld)
        QCOMPARE(VaultCheck::integrityOf(vaultPath(name), settingKey), QStringLiteral("ok"));

    // The export of an archive that was deleted since the kill.
    QFile stale(ArchiveRekey::exportPath(vaultPath(QStringLiteral("gone.dat"))));
    QVERIFY(stale.open(QIODevice::WriteOnly) && stale.write("half an export") > 0);
    stale.close();

    const VaultRekey::Outcome outcome = job.resume(settingKey, firstPassphrase);

    QVERIFY(outcome.finished);
    QCOMPARE(outcome.unopened, QStringList{foreignFile});
    for (const QString &name : names)
        QCOMPARE(VaultCheck::contentDigest(vaultPath(name), firstPassphrase), digests.value(name));
    QVERIFY(!job.isPending());
    QVERIFY(job.verify(firstPassphrase));
    QVERIFY(Settings::masterPassphraseSet());
    QCOMPARE(rekeyLeftovers(), QStringList());
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], childArgument) == 0)
        return runChild();
    TestVaultRekey test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_vaultrekey.moc"
