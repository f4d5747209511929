// The re-encryption job over a whole vault: setting, changing and removing the master
// passphrase over real archives, under keys derived with Argon2id whatever the passphrase looks
// like; a vault of an earlier version moved from its passphrase as key to the derived key; a
// job that fails or is killed part-way and is finished at the next start; the passphrases
// that a pending job can verify; and a job's marker that was changed, which resumes nothing.

#include "AddedItem.h"
#include "ArchiveFileName.h"
#include "ArchiveFormat.h"
#include "ArchiveRekey.h"
#include "ArchiveVersions.h"
#include "ItemStore.h"
#include "LegacyVault.h"
#include "ReferenceKey.h"
#include "Settings.h"
#include "StorageFolders.h"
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
// A change made to a marker's text.
using Change = std::function<QByteArray(const QByteArray &)>;
Q_DECLARE_METATYPE(Change)

namespace {
const char *const childArgument = "--rekey-child";
const char *const legacyChildArgument = "--legacy-rekey-child";
const KeyDerivation::Cost cheap = KeyDerivation::interactiveCost();
const QString settingKey = QStringLiteral("Tx4hW");
const QString firstPassphrase = QStringLiteral("первый 'pass' 一");
const QString secondPassphrase = QStringLiteral("second passphrase");
const QString foreignFile = QStringLiteral("notes.txt");

QString vaultFolder()
{
    return StorageFolders::vaultFolder();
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
        const QString name = ArchiveFileName::fresh();
        if (!makeArchive(vaultPath(name), contentSize))
            return {};
        digests.insert(name, VaultCheck::contentDigest(vaultPath(name), settingKey));
    }
    const ArchiveVersions versions;
    const QString kept = digests.firstKey();
    const QString deleted = ArchiveFileName::fresh();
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
QStringList openingWith(const QStringList &names, const ArchiveKey &key)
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

// What the job is given for the new key: the passphrase, or the setting's value.
QString secretOf(KeyKind kind, const QString &passphrase)
{
    return kind == KeyKind::Passphrase ? passphrase : settingKey;
}

// The key SQLCipher's shell is given for an archive under kind: the setting's text, or the raw
// key that Argon2id makes of the passphrase with the salt and cost of the vault's check file.
QString shellKeyOf(KeyKind kind, const QString &passphrase)
{
    return kind == KeyKind::Passphrase
               ? ReferenceKey::rawKeyForm(vaultPath(VaultRekey::checkName), passphrase)
               : settingKey;
}

QString shellRead(const QString &name, const QString &shellKey, int *exitCode)
{
    const QString script =
        QStringLiteral("PRAGMA key = %1;\nselect archivesname from archivesInfo;\n");
    return TestFolders::runSqlcipherShell(
               vaultPath(name), script.arg(TestFolders::quotedLiteral(shellKey)), exitCode)
        .trimmed();
}

// The re-encryption run by a child process, which the test kills part-way.
int runChild()
{
    VaultRekey job(cheap);
    const VaultRekey::Outcome outcome =
        job.run(KeyKind::SettingKey, settingKey, KeyKind::Passphrase, firstPassphrase,
                [](int done, int total) {
                    std::printf("%d/%d\n", done, total);
                    std::fflush(stdout);
                });
    return outcome.finished ? 0 : 1;
}

// The move of an earlier version's vault to the derived key, killed after its first archive.
int runLegacyChild()
{
    VaultRekey(cheap).run(KeyKind::Passphrase, firstPassphrase, KeyKind::Passphrase,
                          firstPassphrase, [](int done, int) {
                              if (done == 1)
                                  ::raise(SIGKILL);
                          });
    return 1;
}

// Every file of the vault folder and its kept versions, by vault-relative name, but the marker.
QMap<QString, QByteArray> vaultBytes()
{
    QMap<QString, QByteArray> bytes = VaultCheck::fileBytes(vaultFolder());
    bytes.remove(VaultRekey::markerName);
    return bytes;
}

QByteArray readMarker()
{
    QFile marker(vaultPath(VaultRekey::markerName));
    return marker.open(QIODevice::ReadOnly) ? marker.readAll() : QByteArray();
}

bool writeMarker(const QByteArray &text)
{
    QFile marker(vaultPath(VaultRekey::markerName));
    return marker.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           marker.write(text) == text.size();
}

// The marker's lines but its MACs.
QByteArray withoutMacs(const QByteArray &marker)
{
    QByteArray text;
    for (const QByteArray &line : marker.split('\n')) {
        if (!line.isEmpty() && !line.startsWith("mac-"))
            text += line + '\n';
    }
    return text;
}

QString withNul(const QString &before, const QString &after)
{
    return before + QChar(0) + after;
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
    void passphraseOfAnyFormEncryptsEveryFile_data();
    void passphraseOfAnyFormEncryptsEveryFile();
    void passphraseOnAnEmptyVault();
    void wrongCurrentKeyStartsNothing_data();
    void wrongCurrentKeyStartsNothing();
    void failedArchiveKeepsTheJobPending();
    void killedRunIsFinishedAtTheNextStart();
    void legacyVaultMovesToTheDerivedKey();
    void killedLegacyMoveIsFinishedAtTheNextStart();
    void changedMarkerResumesNothing_data();
    void changedMarkerResumesNothing();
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
    VaultRekey job(cheap);
    KeyKind oldKind = KeyKind::SettingKey;
    ArchiveKey oldKey = settingKey;
    if (!firstSet.isEmpty()) {
        oldKey = job.run(oldKind, settingKey, KeyKind::Passphrase, firstSet).key;
        QVERIFY(!oldKey.isEmpty());
        oldKind = KeyKind::Passphrase;
    }
    const QString oldShellKey = shellKeyOf(oldKind, firstSet);
    QList<QPair<int, int>> reports;

    const VaultRekey::Outcome outcome =
        job.run(oldKind, oldKey, newKind, secretOf(newKind, newPassphrase),
                [&reports](int done, int total) {
                    reports.append({done, total});
                });

    QVERIFY(outcome.finished);
    QCOMPARE(outcome.failed, QStringList());
    QCOMPARE(outcome.unopened, QStringList{foreignFile});
    const ArchiveKey newKey = outcome.key;
    QCOMPARE(newKey,
             newKind == KeyKind::Passphrase ? job.unlock(newPassphrase) : ArchiveKey(settingKey));
    const QStringList names = digests.keys();
    for (const QString &name : names)
        QCOMPARE(VaultCheck::contentDigest(vaultPath(name), newKey), digests.value(name));
    for (const ArchiveKey &earlierKey :
         {oldKey, ArchiveKey(settingKey), ArchiveKey(firstPassphrase),
          ArchiveKey(secondPassphrase)}) {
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
    QVERIFY(firstSet == newPassphrase || job.unlock(firstSet).isEmpty());
    QCOMPARE(QFile::exists(vaultPath(VaultRekey::checkName)), newKind == KeyKind::Passphrase);
    QCOMPARE(QFile(vaultPath(foreignFile)).size(), qint64(14));

    // SQLCipher's own shell, the key given on its input: a passphrase's key is Argon2id's
    // output used raw, with no derivation of SQLCipher's.
    int exitCode = -1;
    QCOMPARE(shellRead(names.first(), shellKeyOf(newKind, newPassphrase), &exitCode),
             QStringLiteral("资料"));
    QCOMPARE(exitCode, 0);
    QCOMPARE(shellRead(names.first(), oldShellKey, &exitCode), QString());
    QVERIFY(exitCode != 0);
}

void TestVaultRekey::passphraseOfAnyFormEncryptsEveryFile_data()
{
    QTest::addColumn<QString>("passphrase");
    QTest::addColumn<QString>("notTheKey"); // a text an earlier version would have opened with
    QTest::newRow("NUL inside") << withNul("before", "after") << QStringLiteral("before");
    QTest::newRow("NUL first") << withNul(QString(), "after") << QString();
    const QString rawForm = QStringLiteral("x'") + QString(64, QLatin1Char('e')) + "'";
    QTest::newRow("x'...' form") << rawForm << rawForm;
    QTest::newRow("very long") << QString(50000, QLatin1Char('p')) << QString(50000, 'p');
    QTest::newRow("not ASCII") << QStringLiteral("密码 пароль 🔑")
                               << QStringLiteral("密码 пароль 🔑");
}

// No file of the vault is left in clear, and the key is the derived one whatever the
// passphrase holds: not the passphrase, and not what is left of it at a NUL.
void TestVaultRekey::passphraseOfAnyFormEncryptsEveryFile()
{
    QFETCH(QString, passphrase);
    QFETCH(QString, notTheKey);
    const QMap<QString, QByteArray> digests = makeVault(2, 1024);
    QVERIFY(!digests.isEmpty());
    VaultRekey job(cheap);

    const VaultRekey::Outcome outcome =
        job.run(KeyKind::SettingKey, settingKey, KeyKind::Passphrase, passphrase);

    QVERIFY(outcome.finished);
    const QStringList names = digests.keys();
    for (const QString &name : names) {
        QFile file(vaultPath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.read(16).startsWith("SQLite format 3"), qPrintable(name));
        QCOMPARE(VaultCheck::contentDigest(vaultPath(name), outcome.key), digests.value(name));
    }
    QCOMPARE(openingWith(names, notTheKey), QStringList());
    QCOMPARE(openingWith(names, passphrase), QStringList());
    QCOMPARE(job.unlock(passphrase), outcome.key);
    QVERIFY(job.unlock(notTheKey).isEmpty() || notTheKey == passphrase);
    int exitCode = -1;
    QCOMPARE(shellRead(names.first(), shellKeyOf(KeyKind::Passphrase, passphrase), &exitCode),
             QStringLiteral("资料"));
}

// Before the first archive even the vault's folder may be missing.
void TestVaultRekey::passphraseOnAnEmptyVault()
{
    QVERIFY(!QFileInfo::exists(vaultFolder()));
    VaultRekey job(cheap);

    const VaultRekey::Outcome outcome =
        job.run(KeyKind::SettingKey, settingKey, KeyKind::Passphrase, firstPassphrase);

    QVERIFY(outcome.finished);
    QVERIFY(Settings::masterPassphraseSet());
    QCOMPARE(job.unlock(firstPassphrase), outcome.key);
    QVERIFY(job.unlock(secondPassphrase).isEmpty());
    QVERIFY(job.unlock(settingKey).isEmpty());
}

void TestVaultRekey::wrongCurrentKeyStartsNothing_data()
{
    QTest::addColumn<QString>("given");
    QTest::newRow("another passphrase's text") << QStringLiteral("mistyped");
    QTest::newRow("the passphrase itself as the key") << firstPassphrase;
    QTest::newRow("the setting's key") << settingKey;
}

void TestVaultRekey::wrongCurrentKeyStartsNothing()
{
    QFETCH(QString, given);
    const QMap<QString, QByteArray> digests = makeVault(2, 1024);
    QVERIFY(!digests.isEmpty());
    VaultRekey job(cheap);
    const ArchiveKey key =
        job.run(KeyKind::SettingKey, settingKey, KeyKind::Passphrase, firstPassphrase).key;

    QVERIFY(!job.run(KeyKind::Passphrase, given, KeyKind::SettingKey, settingKey).finished);

    QVERIFY(!job.isPending());
    QCOMPARE(openingWith(digests.keys(), key), digests.keys());
    QCOMPARE(job.unlock(firstPassphrase), key);
    QVERIFY(Settings::masterPassphraseSet());
}

// An archive that cannot be re-encrypted (here: its export's name is taken) stays whole
// under the old key; the job stays pending, knows both passphrases, and is finished later.
void TestVaultRekey::failedArchiveKeepsTheJobPending()
{
    const QMap<QString, QByteArray> digests = makeVault(3, 1024);
    QVERIFY(!digests.isEmpty());
    VaultRekey job(cheap);
    const ArchiveKey firstKey =
        job.run(KeyKind::SettingKey, settingKey, KeyKind::Passphrase, firstPassphrase).key;
    QVERIFY(!firstKey.isEmpty());
    const QString blocked = digests.lastKey();
    QVERIFY(QDir().mkpath(ArchiveRekey::exportPath(vaultPath(blocked))));

    const VaultRekey::Outcome outcome =
        job.run(KeyKind::Passphrase, firstKey, KeyKind::Passphrase, secondPassphrase);

    QVERIFY(!outcome.finished);
    QCOMPARE(outcome.failed, QStringList{blocked});
    const ArchiveKey secondKey = outcome.key;
    QVERIFY(!secondKey.isEmpty());
    QCOMPARE(VaultCheck::contentDigest(vaultPath(blocked), firstKey), digests.value(blocked));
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
    QCOMPARE(job.unlockOld(firstPassphrase), firstKey);
    QVERIFY(job.unlockOld(secondPassphrase).isEmpty());
    QCOMPARE(job.unlockNew(secondPassphrase), secondKey);
    QVERIFY(job.unlockNew(firstPassphrase).isEmpty());
    // No second job over a pending one.
    QVERIFY(!job.run(KeyKind::Passphrase, firstKey, KeyKind::SettingKey, settingKey).finished);
    QCOMPARE(job.unlockNew(secondPassphrase), secondKey);

    QVERIFY(QDir().rmdir(ArchiveRekey::exportPath(vaultPath(blocked))));
    // Wrong keys are refused: the archive still to do is not left behind.
    QVERIFY(!job.resume(ArchiveKey(firstPassphrase), secondKey).finished);
    QVERIFY(!job.resume(firstKey, ArchiveKey(secondPassphrase)).finished);
    QVERIFY(job.isPending());
    QCOMPARE(openingWith({blocked}, firstKey), QStringList{blocked});

    QVERIFY(job.resume(firstKey, secondKey).finished);

    QCOMPARE(openingWith(digests.keys(), secondKey), digests.keys());
    QVERIFY(!job.isPending());
    QCOMPARE(job.unlock(secondPassphrase), secondKey);
    QVERIFY(job.unlock(firstPassphrase).isEmpty());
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

    VaultRekey job(cheap);
    QVERIFY(job.isPending());
    QCOMPARE(job.oldKind(), KeyKind::SettingKey);
    QCOMPARE(job.newKind(), KeyKind::Passphrase);
    const ArchiveKey newKey = job.unlockNew(firstPassphrase);
    QVERIFY(!newKey.isEmpty());
    QVERIFY(job.unlockNew(secondPassphrase).isEmpty());
    QVERIFY(!Settings::masterPassphraseSet());
    const QStringList underOld = openingWith(names, settingKey);
    const QStringList underNew = openingWith(names, newKey);
    QVERIFY2(!underOld.isEmpty(), "the child finished before it was killed");
    QCOMPARE(underOld.size() + underNew.size(), names.size());
    for (const QString &name : underOld)
        QCOMPARE(VaultCheck::integrityOf(vaultPath(name), settingKey), QStringLiteral("ok"));

    // The export of an archive that was deleted since the kill.
    QFile stale(ArchiveRekey::exportPath(vaultPath(QStringLiteral("gone.dat"))));
    QVERIFY(stale.open(QIODevice::WriteOnly) && stale.write("half an export") > 0);
    stale.close();

    const VaultRekey::Outcome outcome = job.resume(settingKey, newKey);

    QVERIFY(outcome.finished);
    QCOMPARE(outcome.unopened, QStringList{foreignFile});
    for (const QString &name : names)
        QCOMPARE(VaultCheck::contentDigest(vaultPath(name), newKey), digests.value(name));
    QVERIFY(!job.isPending());
    QCOMPARE(job.unlock(firstPassphrase), newKey);
    QVERIFY(Settings::masterPassphraseSet());
    QCOMPARE(rekeyLeftovers(), QStringList());
}

// The passphrase was the archives' key; afterwards its derived key is, and the check file is
// of the new kind.
void TestVaultRekey::legacyVaultMovesToTheDerivedKey()
{
    const QMap<QString, QByteArray> digests = makeVault(3, 1024);
    QVERIFY(!digests.isEmpty());
    QVERIFY(LegacyVault::setPassphrase(firstPassphrase));
    const QStringList names = digests.keys();
    VaultRekey job(cheap);
    QVERIFY(job.usesLegacyKey());
    const ArchiveKey legacyKey = job.unlock(firstPassphrase);
    QCOMPARE(legacyKey, ArchiveKey(firstPassphrase));
    QVERIFY(job.unlock(secondPassphrase).isEmpty());

    const VaultRekey::Outcome outcome =
        job.run(KeyKind::Passphrase, legacyKey, KeyKind::Passphrase, firstPassphrase);

    QVERIFY(outcome.finished);
    QCOMPARE(outcome.unopened, QStringList{foreignFile});
    QVERIFY(!job.usesLegacyKey());
    QCOMPARE(job.unlock(firstPassphrase), outcome.key);
    QVERIFY(outcome.key != legacyKey);
    for (const QString &name : names)
        QCOMPARE(VaultCheck::contentDigest(vaultPath(name), outcome.key), digests.value(name));
    QCOMPARE(openingWith(names, legacyKey), QStringList());
    QVERIFY(Settings::masterPassphraseSet());
    QCOMPARE(rekeyLeftovers(), QStringList());
}

// Killed after its first archive, the move is pending with both check files: the passphrase
// gives the old key through the earlier version's file and the new one through the new file.
void TestVaultRekey::killedLegacyMoveIsFinishedAtTheNextStart()
{
    const QMap<QString, QByteArray> digests = makeVault(3, 1024);
    QVERIFY(!digests.isEmpty());
    QVERIFY(LegacyVault::setPassphrase(firstPassphrase));
    const QStringList names = digests.keys();
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(legacyChildArgument)});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    VaultRekey job(cheap);
    QVERIFY(job.isPending());
    const ArchiveKey oldKey = job.unlockOld(firstPassphrase);
    const ArchiveKey newKey = job.unlockNew(firstPassphrase);
    QCOMPARE(oldKey, ArchiveKey(firstPassphrase));
    QVERIFY(!newKey.isEmpty() && newKey != oldKey);
    const QStringList underOld = openingWith(names, oldKey);
    QVERIFY(!underOld.isEmpty() && underOld.size() < names.size());
    QCOMPARE(underOld.size() + openingWith(names, newKey).size(), names.size());

    QVERIFY(job.resume(oldKey, newKey).finished);

    for (const QString &name : names)
        QCOMPARE(VaultCheck::contentDigest(vaultPath(name), newKey), digests.value(name));
    QVERIFY(!job.usesLegacyKey());
    QCOMPARE(job.unlock(firstPassphrase), newKey);
    QCOMPARE(rekeyLeftovers(), QStringList());
}

void TestVaultRekey::changedMarkerResumesNothing_data()
{
    QTest::addColumn<KeyKind>("newKind");
    QTest::addColumn<Change>("change");
    const Change sayDone = [](const QByteArray &marker) {
        const int macs = marker.indexOf("mac-");
        return marker.left(macs) + "archives=done\n" + marker.mid(macs);
    };
    // What anyone can compute: the setting's key is public.
    const Change signWithTheSettingKey = [](const QByteArray &marker) {
        const QByteArray text = withoutMacs(marker);
        QByteArray resigned = text;
        for (const QByteArray &line : marker.split('\n')) {
            if (line.startsWith("mac-"))
                resigned += line.left(line.indexOf('=') + 1) +
                            ArchiveKey(settingKey).mac(text).toHex() + '\n';
        }
        return resigned;
    };
    const Change swapTheKinds = [](const QByteArray &marker) {
        QByteArray text = marker;
        return text.replace("new=passphrase", "new=setting");
    };
    QTest::newRow("change said done") << KeyKind::Passphrase << sayDone;
    QTest::newRow("change signed with the setting's key")
        << KeyKind::Passphrase << signWithTheSettingKey;
    QTest::newRow("change without its MACs, as an earlier version's")
        << KeyKind::Passphrase << Change(withoutMacs);
    QTest::newRow("change turned into a removal") << KeyKind::Passphrase << swapTheKinds;
    QTest::newRow("removal said done") << KeyKind::SettingKey << sayDone;
    QTest::newRow("removal signed with the setting's key")
        << KeyKind::SettingKey << signWithTheSettingKey;
}

// A job left pending with an archive still under the old key; its marker changed by someone
// without the keys. Given the right keys, resume does nothing at all; with the marker as the
// job wrote it, the same call finishes the job.
void TestVaultRekey::changedMarkerResumesNothing()
{
    QFETCH(KeyKind, newKind);
    QFETCH(Change, change);
    const QMap<QString, QByteArray> digests = makeVault(3, 1024);
    QVERIFY(!digests.isEmpty());
    VaultRekey job(cheap);
    const ArchiveKey firstKey =
        job.run(KeyKind::SettingKey, settingKey, KeyKind::Passphrase, firstPassphrase).key;
    QVERIFY(!firstKey.isEmpty());
    const QString blocked = digests.lastKey();
    QVERIFY(QDir().mkpath(ArchiveRekey::exportPath(vaultPath(blocked))));
    const VaultRekey::Outcome pending =
        job.run(KeyKind::Passphrase, firstKey, newKind, secretOf(newKind, secondPassphrase));
    QCOMPARE(pending.failed, QStringList{blocked});
    QVERIFY(QDir().rmdir(ArchiveRekey::exportPath(vaultPath(blocked))));
    const ArchiveKey newKey = pending.key;
    QVERIFY(job.verifies(firstKey, newKey));
    const QByteArray written = readMarker();
    QVERIFY(writeMarker(change(written)));
    const QMap<QString, QByteArray> before = vaultBytes();

    QVERIFY(!job.verifies(firstKey, newKey));
    QVERIFY(!job.resume(firstKey, newKey).finished);

    QCOMPARE(vaultBytes(), before);
    QVERIFY(Settings::masterPassphraseSet());
    QCOMPARE(VaultCheck::contentDigest(vaultPath(blocked), firstKey), digests.value(blocked));
    QVERIFY(writeMarker(written));
    QVERIFY(job.resume(firstKey, newKey).finished);
    QCOMPARE(openingWith(digests.keys(), newKey), digests.keys());
    QCOMPARE(Settings::masterPassphraseSet(), newKind == KeyKind::Passphrase);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], childArgument) == 0)
        return runChild();
    if (argc > 1 && qstrcmp(argv[1], legacyChildArgument) == 0)
        return runLegacyChild();
    TestVaultRekey test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_vaultrekey.moc"
