/*
 * Gives the sync tests one catalogue, phone session and sync run per process, and makes hosts that
 * serve them, so that a test can change the state directly and see the service act on it. That
 * state outlives a single test, so resetSyncState has to run before a test that counts on a fresh
 * start. The vault helpers work on the files directly, past the catalogue. grant polls through a
 * client and therefore needs a host already started.
 */
#include "SyncTestFixture.h"

#include "AddedItem.h"
#include "ArchiveFormat.h"
#include "ArchiveVersions.h"
#include "ItemStore.h"
#include "PhoneSession.h"
#include "ServerService.h"
#include "Settings.h"
#include "StorageFolders.h"
#include "SyncRun.h"
#include "TestFolders.h"
#include "VaultCatalogue.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

namespace SyncTestFixture {

QString archiveKey()
{
    return Settings::defaultArchiveKey();
}

VaultCatalogue &catalogue()
{
    // Built on the first call, which is the one time the vault folder is asked for here.
    static VaultCatalogue theCatalogue(StorageFolders::vaultFolder(), archiveKey());
    return theCatalogue;
}

PhoneSession &phoneSession()
{
    static PhoneSession session;
    return session;
}

SyncRun &syncRun()
{
    static SyncRun run;
    return run;
}

ServerService *newHost(QObject *parent)
{
    return newHost(catalogue(), parent);
}

ServerService *newHost(const VaultCatalogue &desktop, QObject *parent)
{
    return new ServerService(desktop, phoneSession(), syncRun(), parent);
}

std::string startHost(ServerService &host, const QString &address)
{
    host.setListeningAddress(address);
    host.start();
    // Waiting for the end of the host as well lets a failed start return early instead of using up
    // the 10 seconds.
    if (!QTest::qWaitFor([&host] { return host.port() > 0 || host.isFinished(); }, 10000) ||
        host.port() == 0)
        return std::string();
    // The client is sent to loopback whatever address was given, so the host has to be reachable
    // there.
    return "127.0.0.1:" + std::to_string(host.port());
}

void resetSyncState()
{
    phoneSession().addPairingToken(QString::fromStdString(token));
    syncRun().clearSyncMap();
    phoneSession().clearPhoneArchives();
    phoneSession().setPhoneHasKey(true);
    phoneSession().setPhoneHost(QString());
    TestFolders::resetVaultAndTemp();
    QDir().mkpath(StorageFolders::vaultFolder());
}

QString vaultPath(const QString &fileName)
{
    return StorageFolders::vaultFolder() + QLatin1Char('/') + fileName;
}

void writeVaultFile(const QString &fileName, const QByteArray &content)
{
    QFile file(vaultPath(fileName));
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

QByteArray readVaultFile(const QString &fileName)
{
    QFile file(vaultPath(fileName));
    // A file that cannot be opened gives the same empty result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList vaultEntries()
{
    QStringList entries =
        QDir(StorageFolders::vaultFolder())
            .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    entries.removeOne(ArchiveVersions::folderName);
    return entries;
}

QByteArray someBytes(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // i * 131 alone repeats every 256 bytes; i >> 8 shifts each such run, so seed 1 gives 17 at
    // index 0 but 18 at index 256. As 17 is odd, seeds less than 256 apart give different bytes.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + seed * 17 + (i >> 8)) & 0xff);
    return bytes;
}

// Made once per size, seed and key: each archive costs two key derivations.
QByteArray archiveBytes(int textSize, int seed, const QString &key)
{
    static QHash<QString, QByteArray> made;
    static int madeCount = 0;
    const QString which = QStringLiteral("%1-%2-%3").arg(textSize).arg(seed).arg(key);
    if (made.contains(which))
        return made.value(which);
    static QTemporaryDir folder;
    // Earlier archives stay in the folder, so the counter gives each new one a name of its own.
    const QString path = folder.filePath(QStringLiteral("%1.dat").arg(++madeCount));
    // Makes at least textSize characters, to be cut to length below: for 100, 78 bytes become 104
    // characters. Base64 is plain ASCII, so characters and bytes count the same.
    const QString text = QString::fromLatin1(someBytes(textSize * 3 / 4 + 3, seed).toBase64());
    // A failure returns before anything is stored, so the next call with the same arguments tries
    // again.
    if (!ArchiveFormat::create(path, key, QStringLiteral("手机%1").arg(seed),
                               QStringLiteral("document")) ||
        addedItemId(ItemStore(path, key).addText(text.left(textSize), QStringLiteral("n.txt"),
                                                 QString())) <= 0)
        return QByteArray();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        made.insert(which, file.readAll());
    return made.value(which);
}

bool grant(SyncTestClient &client, const QString &fileName, SyncOperation operation)
{
    syncRun().setSyncOperation(fileName, operation);
    syncRun().setSyncing(true);
    rootMessage::CommandMessage reply;
    // The reply must hold this one archive and nothing else; with a second one the grant counts as
    // failed.
    const bool ok = client.check(token, &reply).ok() && reply.archiveslist_size() == 1 &&
                    reply.archiveslist(0).archivefilename() == fileName.toStdString();
    syncRun().setSyncing(false);
    return ok;
}

} // namespace SyncTestFixture
