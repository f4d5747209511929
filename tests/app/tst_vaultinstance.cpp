// Two copies of the program on one vault: whatever the first one is doing (showing its pairing
// code, listing the vault, locked, setting or changing the master passphrase half-way through
// the archives, receiving an upload from the phone), a second start changes no file of the vault,
// brings the first one's window to the front and ends; when the first one does not answer, the
// second says so and ends all the same. The first one goes on and still locks, and every archive
// ends under exactly one key, the expected one, with its items. A copy killed outright leaves a
// lock that the next start takes over.

#include "ArchiveFormat.h"
#include "ItemStore.h"
#include "Kinds.h"
#include "Settings.h"
#include "StorageFolders.h"
#include "SyncTestClient.h"
#include "TestFolders.h"
#include "TestHttpServer.h"
#include "TimeText.h"
#include "VaultCatalogue.h"
#include "VaultCheck.h"
#include "VaultInstance.h"
#include "VaultRekey.h"
#include "WindowProbe.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <grpcpp/grpcpp.h>
#include <memory>
#include <sys/stat.h>
#include <thread>

using rootMessage::ArchivesData;
using rootMessage::CommandMessage;

namespace {
const KeyDerivation::Cost cheap = KeyDerivation::interactiveCost();
const QString firstPassphrase = QStringLiteral("first-Kq7#vP2!-passphrase");
const QString newPassphrase = QStringLiteral("second-Wm4$tR8@-passphrase");
const QStringList archiveNames = {"a.dat", "b.dat", "c.dat"};
// Chunks of 1 KiB sent before the upload holds: one more than the 256 KiB the desktop writes at
// once.
const int heldChunks = 257;
// The archive whose re-encryption the first copy holds: the one before it is under the new
// key, the one after it under the old.
const QString heldArchive = QStringLiteral("b.dat");
const QString uploaded = QStringLiteral("p.dat");
const std::string pairingToken = "tokenA";
const QString running = QStringLiteral("box Brisallo: Brisallo 已在运行");
constexpr int waitMs = 60000;

enum class Work
{
    Pairing, // showing its code to the phone
    Idle,    // listing the vault
    Locked,
    SetPassphrase,
    ChangePassphrase,
    Upload,
    NotAnswering, // stopped: the second start gets no answer
};

// One copy of the program, its output read line by line.
class Copy
{
public:
    explicit Copy(const QMap<QString, QString> &settings = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto setting = settings.cbegin(); setting != settings.cend(); ++setting)
            environment.insert(setting.key(), setting.value());
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(VAULT_PROGRAM), QStringList());
    }
    ~Copy()
    {
        process.kill();
        process.waitForFinished();
    }

    // Reads until a line that starts with start; returns it (empty after waitMs or the end).
    QString waitFor(const QString &start)
    {
        for (QDeadlineTimer deadline(waitMs); !deadline.hasExpired();) {
            if (!process.canReadLine() && !process.waitForReadyRead(100)) {
                if (process.state() == QProcess::NotRunning)
                    return QString();
                continue;
            }
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            lines << line;
            if (line.startsWith(start))
                return line;
        }
        return QString();
    }
    // The lines written so far and all that follow until the copy ends.
    QStringList linesUntilEnd()
    {
        process.waitForFinished(waitMs);
        for (const QByteArray &line : process.readAll().split('\n')) {
            if (!line.isEmpty())
                lines << QString::fromUtf8(line);
        }
        return lines;
    }
    void tell(const QString &command) { process.write(command.toUtf8() + '\n'); }
    void signal(int number) { ::kill(pid_t(process.processId()), number); }

    QProcess process;
    QStringList lines;
};

// Every entry of the vault folder, hidden ones and the folder itself included, with what a
// change to it would change.
QStringList vaultListing()
{
    const QDir vault(StorageFolders::vaultFolder());
    QStringList paths{vault.path()};
    QDirIterator entries(vault.path(),
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        paths << entries.next();
    QStringList listing;
    for (const QString &path : qAsConst(paths)) {
        struct stat status;
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            continue;
        listing << QStringLiteral("%1 mode=%2 size=%3 mtime=%4.%5 inode=%6")
                       .arg(vault.relativeFilePath(path))
                       .arg(status.st_mode, 0, 8)
                       .arg(qint64(status.st_size))
                       .arg(qint64(status.st_mtim.tv_sec))
                       .arg(qint64(status.st_mtim.tv_nsec))
                       .arg(quint64(status.st_ino));
    }
    listing.sort();
    return listing;
}

void makeArchive(const QString &path, const ArchiveKey &key, const QString &name,
                 const QString &text)
{
    QVERIFY(ArchiveFormat::create(path, key, name, QStringLiteral("other")));
    QVERIFY(ItemStore(path, key).addText(text, name + QStringLiteral(".txt"), QString()));
}

bool opensWith(const QString &path, const ArchiveKey &key)
{
    ArchiveRecord record;
    return ItemStore(path, key).readArchiveRecord(record);
}

// The size of the one upload arriving in the vault, -1 while there is none.
qint64 arrivingSize()
{
    const QFileInfoList parts =
        QDir(StorageFolders::vaultFolder())
            .entryInfoList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden | QDir::System);
    return parts.size() == 1 ? parts.first().size() : -1;
}

CommandMessage phoneList(const QString &path)
{
    CommandMessage list;
    list.set_command(CommandMessage::CMD_DataList);
    list.set_token(pairingToken);
    list.set_keys(Settings::defaultArchiveKey().toStdString());
    ArchiveRecord record;
    VaultCatalogue::loadArchiveWithKey(path, Settings::defaultArchiveKey(), record);
    CommandMessage::ArchiveInfo *info = list.add_archiveslist();
    info->set_archivefilename(uploaded.toStdString());
    info->set_archivename(record.name().toStdString());
    info->set_archivelasttime(TimeText::of(record.lastTime()).toStdString());
    info->set_archivesize(QFileInfo(path).size());
    info->set_itemcount(record.itemCount());
    info->set_archivetype(CommandMessage::ArchiveType(kindNumber(record.type())));
    return list;
}

// Polls as the phone does, taking the desktop's archives it is sent, until the desktop asks for
// an upload.
CommandMessage uploadInstruction(SyncTestClient &phone)
{
    CommandMessage reply;
    for (QDeadlineTimer deadline(waitMs); !deadline.hasExpired(); QThread::msleep(50)) {
        if (!phone.check(pairingToken, &reply).ok())
            continue;
        if (reply.command() == CommandMessage::CMD_PhoneToPC)
            return reply;
        QList<ArchivesData> chunks;
        if (reply.command() == CommandMessage::CMD_PCToPhone)
            phone.download(reply.archiveslist(0).archivefilename(), &chunks);
    }
    return reply;
}
} // namespace

Q_DECLARE_METATYPE(Work)

class TestVaultInstance : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void secondStartChangesNothing_data();
    void secondStartChangesNothing();
    void killedCopysLockIsTakenOver();
    void otherVaultsRunSideBySide();

private:
    ArchiveKey prepareVault(Work work);
    void startWork(Work work);
    void startUpload();
    void finishWork(Work work);
    void checkArchivesUnder(const ArchiveKey &key);

    std::unique_ptr<TestHttpServer> pairingService;
    std::unique_ptr<Copy> first;
    std::unique_ptr<SyncTestClient> phone;
    std::unique_ptr<grpc::ClientContext> uploadContext;
    rootMessage::ResponseMessage uploadResponse;
    std::unique_ptr<grpc::ClientWriter<ArchivesData>> upload;
    QList<ArchivesData> uploadChunks;
    QMap<QString, QByteArray> digests; // file name -> items, as made
    QList<ArchiveKey> keysUsed;
};

void TestVaultInstance::init()
{
    TestFolders::resetVaultAndTemp();
    Settings::setMasterPassphraseSet(false);
    QTRY_VERIFY2_WITH_TIMEOUT(WindowProbe::syncPortFree(), WindowProbe::syncPortTaken, 30000);
    pairingService = std::make_unique<TestHttpServer>();
    pairingService->useAsCloudService();
    pairingService->setResponder([](int, httplib::Response &response) {
        response.set_content(R"({"errorcode":0,"data":{"token":"tokenA"}})", "application/json");
    });
    digests.clear();
    keysUsed = {Settings::defaultArchiveKey()};
}

void TestVaultInstance::cleanup()
{
    if (first && QTest::currentTestFailed())
        qInfo().noquote() << "The first copy said:\n" + first->lines.join(QLatin1Char('\n')) +
                                 QString::fromUtf8(first->process.readAll());
    upload.reset();
    uploadContext.reset();
    phone.reset();
    first.reset();
    pairingService.reset();
}

// Three archives, under a passphrase when the work starts from one; returns their key.
ArchiveKey TestVaultInstance::prepareVault(Work work)
{
    QDir().mkpath(StorageFolders::vaultFolder());
    for (const QString &name : archiveNames) {
        const QString path = StorageFolders::vaultFile(name);
        makeArchive(path, Settings::defaultArchiveKey(), name, QStringLiteral("text of ") + name);
        digests.insert(name, VaultCheck::contentDigest(path, Settings::defaultArchiveKey()));
    }
    if (work == Work::Pairing || work == Work::SetPassphrase || work == Work::Upload)
        return Settings::defaultArchiveKey();
    const VaultRekey::Outcome outcome =
        VaultRekey(cheap).run(VaultRekey::KeyKind::SettingKey, Settings::defaultArchiveKey(),
                              VaultRekey::KeyKind::Passphrase, firstPassphrase);
    keysUsed << outcome.key;
    return outcome.key;
}

// Brings the first copy to the point where the second one starts.
void TestVaultInstance::startWork(Work work)
{
    if (work == Work::Upload) {
        startUpload();
        return;
    }
    if (work == Work::Pairing) {
        QVERIFY(first->waitFor(QStringLiteral("pairing ")).size() > 0);
        return;
    }
    QCOMPARE(first->waitFor(QStringLiteral("ready")), QStringLiteral("ready"));
    if (work == Work::Locked) {
        first->tell(QStringLiteral("lock"));
        QCOMPARE(first->waitFor(QStringLiteral("dialog UnlockDialog")),
                 QStringLiteral("dialog UnlockDialog"));
    }
    if (work == Work::SetPassphrase)
        first->tell(QStringLiteral("set ") + newPassphrase);
    if (work == Work::ChangePassphrase)
        first->tell(QStringLiteral("change %1 %2").arg(firstPassphrase, newPassphrase));
    if (work == Work::SetPassphrase || work == Work::ChangePassphrase) {
        QCOMPARE(first->waitFor(QStringLiteral("held")), QStringLiteral("held"));
        QVERIFY(QFileInfo::exists(StorageFolders::vaultFile(VaultRekey::markerName)));
        QVERIFY(QFileInfo::exists(
            StorageFolders::vaultFile(QLatin1Char('.') + heldArchive + QStringLiteral(".rekey"))));
    }
    if (work == Work::NotAnswering)
        first->signal(SIGSTOP);
}

// The phone pairs, the comparison starts the sync and the phone's archive is partly sent. The
// desktop writes an upload 256 KiB at a time: 257 chunks of 1 KiB are on disk as 256 KiB once
// the last one is in, and nothing more is written until the phone goes on.
void TestVaultInstance::startUpload()
{
    QTemporaryDir phoneFolder;
    const QString path = phoneFolder.filePath(uploaded);
    makeArchive(path, Settings::defaultArchiveKey(), QStringLiteral("phone"),
                QString(384 * 1024, QLatin1Char('x')));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    uploadChunks = SyncTestClient::chunksOf(uploaded.toStdString(), file.readAll());
    digests.insert(uploaded, VaultCheck::contentDigest(path, Settings::defaultArchiveKey()));
    const QString shown = first->waitFor(QStringLiteral("pairing "));
    QCOMPARE(shown, QStringLiteral("pairing ") + QString::fromStdString(pairingToken));
    phone = std::make_unique<SyncTestClient>();
    QVERIFY(phone->waitUntilServing(pairingToken));
    CommandMessage reply;
    QVERIFY(phone->send(phoneList(path), &reply).ok());
    const CommandMessage instruction = uploadInstruction(*phone);
    QCOMPARE(instruction.command(), CommandMessage::CMD_PhoneToPC);
    uploadContext = std::make_unique<grpc::ClientContext>();
    upload = phone->stub().sendToServerData(uploadContext.get(), &uploadResponse);
    for (int i = 0; i < heldChunks; ++i)
        QVERIFY(upload->Write(uploadChunks.at(i)));
    QTRY_COMPARE_WITH_TIMEOUT(arrivingSize(), qint64(heldChunks - 1) * 1024, waitMs);
}

// Lets the first copy's work run to its end.
void TestVaultInstance::finishWork(Work work)
{
    if (work == Work::NotAnswering)
        first->signal(SIGCONT);
    if (work == Work::SetPassphrase || work == Work::ChangePassphrase) {
        first->tell(QStringLiteral("release"));
        QVERIFY(first->waitFor(QStringLiteral("box 主密码: 主密码已"))
                    .contains(work == Work::SetPassphrase ? QStringLiteral("已设置")
                                                          : QStringLiteral("已更改")));
    }
    if (work == Work::Upload) {
        for (int i = heldChunks; i < uploadChunks.size(); ++i)
            QVERIFY(upload->Write(uploadChunks.at(i)));
        upload->WritesDone();
        const grpc::Status status = upload->Finish();
        QVERIFY2(status.ok(), status.error_message().c_str());
        CommandMessage reply;
        QVERIFY(phone->check(pairingToken, &reply).ok());
        QVERIFY(first->waitFor(QStringLiteral("box 同步: 与手机端同步完成！")).size() > 0);
    }
}

// Every archive opens with key and with no other key used, and holds the items it was made
// with.
void TestVaultInstance::checkArchivesUnder(const ArchiveKey &key)
{
    QStringList names = QDir(StorageFolders::vaultFolder()).entryList(QDir::Files);
    QCOMPARE(names, QStringList(digests.keys()));
    for (const QString &name : qAsConst(names)) {
        const QString path = StorageFolders::vaultFile(name);
        QVERIFY2(opensWith(path, key), qPrintable(name));
        for (const ArchiveKey &other : qAsConst(keysUsed)) {
            if (other != key)
                QVERIFY2(!opensWith(path, other), qPrintable(name));
        }
        QCOMPARE(VaultCheck::contentDigest(path, key), digests.value(name));
    }
}

void TestVaultInstance::secondStartChangesNothing_data()
{
    QTest::addColumn<Work>("work");
    QTest::addColumn<QString>("raised");
    QTest::newRow("pairing") << Work::Pairing << "raised QRCodeDialog";
    QTest::newRow("idle") << Work::Idle << "raised MainWindow";
    QTest::newRow("locked") << Work::Locked << "raised UnlockDialog";
    QTest::newRow("setting the passphrase") << Work::SetPassphrase << "raised RekeyProgressDialog";
    QTest::newRow("changing the passphrase")
        << Work::ChangePassphrase << "raised RekeyProgressDialog";
    QTest::newRow("receiving an upload") << Work::Upload << "raised ArchivesCompareDialog";
    QTest::newRow("not answering") << Work::NotAnswering << "";
}

void TestVaultInstance::secondStartChangesNothing()
{
    QFETCH(Work, work);
    QFETCH(QString, raised);
    const ArchiveKey startKey = prepareVault(work);
    QMap<QString, QString> settings{{"BRISALLO_HOLD", heldArchive}};
    if (work == Work::Pairing || work == Work::Upload)
        settings.insert(QStringLiteral("BRISALLO_PHONE"), QStringLiteral("1"));
    if (startKey != Settings::defaultArchiveKey())
        settings.insert(QStringLiteral("BRISALLO_UNLOCK"), firstPassphrase);
    first = std::make_unique<Copy>(settings);
    startWork(work);
    if (QTest::currentTestFailed())
        return;
    const QStringList before = vaultListing();

    Copy second;
    const QStringList secondSaid = second.linesUntilEnd();

    QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process.exitCode(), 0);
    QCOMPARE(vaultListing(), before);
    QCOMPARE(secondSaid, work == Work::NotAnswering ? QStringList{running} : QStringList());
    if (!raised.isEmpty())
        QCOMPARE(first->waitFor(QStringLiteral("raised ")), raised);

    finishWork(work);
    if (QTest::currentTestFailed())
        return;
    ArchiveKey endKey = startKey;
    if (work == Work::SetPassphrase || work == Work::ChangePassphrase) {
        endKey = VaultRekey().unlock(newPassphrase);
        keysUsed << endKey;
    }
    checkArchivesUnder(endKey);
    if (endKey != Settings::defaultArchiveKey() && work != Work::Locked) {
        first->tell(QStringLiteral("lock"));
        QCOMPARE(first->waitFor(QStringLiteral("dialog UnlockDialog")),
                 QStringLiteral("dialog UnlockDialog"));
    }
    first->signal(SIGTERM);
    QVERIFY(first->process.waitForFinished(waitMs));
    QCOMPARE(first->process.exitStatus(), QProcess::NormalExit);
    QVERIFY(!first->lines.contains(running));
}

// The killed copy's lock stays in the vault; the next start takes it over and works, and a
// start after that is turned away by it.
void TestVaultInstance::killedCopysLockIsTakenOver()
{
    const ArchiveKey key = prepareVault(Work::Idle);
    const QMap<QString, QString> settings{{"BRISALLO_UNLOCK", firstPassphrase}};
    first = std::make_unique<Copy>(settings);
    QCOMPARE(first->waitFor(QStringLiteral("ready")), QStringLiteral("ready"));
    first->signal(SIGKILL);
    QVERIFY(first->process.waitForFinished(waitMs));
    QVERIFY(QFileInfo::exists(StorageFolders::vaultFile(VaultInstance::lockFileName)));
    QTRY_VERIFY2_WITH_TIMEOUT(WindowProbe::syncPortFree(), WindowProbe::syncPortTaken, 30000);

    Copy next(settings);
    QCOMPARE(next.waitFor(QStringLiteral("ready")), QStringLiteral("ready"));
    const QStringList before = vaultListing();
    Copy third;
    QCOMPARE(third.linesUntilEnd(), QStringList());
    QCOMPARE(third.process.exitCode(), 0);
    QCOMPARE(vaultListing(), before);
    QCOMPARE(next.waitFor(QStringLiteral("raised ")), QStringLiteral("raised MainWindow"));

    next.tell(QStringLiteral("lock"));
    QCOMPARE(next.waitFor(QStringLiteral("dialog UnlockDialog")),
             QStringLiteral("dialog UnlockDialog"));
    checkArchivesUnder(key);
    next.signal(SIGTERM);
    QVERIFY(next.process.waitForFinished(waitMs));
    QCOMPARE(next.process.exitStatus(), QProcess::NormalExit);
}

// Each vault has its lock and its socket: a copy on one vault neither refuses nor answers a
// start on another. A start on a claimed vault is refused and brings its holder forward, and the
// holder's lock file is hidden from the vault's listing.
void TestVaultInstance::otherVaultsRunSideBySide()
{
    QTemporaryDir folders;
    const QString vault = folders.filePath(QStringLiteral("data"));
    VaultInstance holder(vault);
    VaultInstance neighbour(folders.filePath(QStringLiteral("other/data")));
    QVERIFY(holder.claim());
    QVERIFY(neighbour.claim());
    QSignalSpy holderAsked(&holder, &VaultInstance::frontRequested);
    QSignalSpy neighbourAsked(&neighbour, &VaultInstance::frontRequested);
    VaultInstance second(vault);

    QVERIFY(!second.claim());
    bool answered = false;
    std::thread asking([&second, &answered] { answered = second.askHolderToFront(); });
    QTRY_COMPARE_WITH_TIMEOUT(holderAsked.count(), 1, waitMs);
    asking.join();

    QVERIFY(answered);
    QCOMPARE(neighbourAsked.count(), 0);
    QCOMPARE(QDir(vault).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(QDir(vault).entryList(QDir::Hidden | QDir::Files),
             QStringList{VaultInstance::lockFileName});
}

QTEST_GUILESS_MAIN(TestVaultInstance)
#include "tst_vaultinstance.moc"
