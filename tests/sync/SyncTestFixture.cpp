#include "SyncTestFixture.h"

#include "ArchivesList.h"
#include "CommonUtils.h"
#include "TestFolders.h"

#include <QDir>
#include <QFile>

namespace SyncTestFixture {

void resetSyncState()
{
    ArchivesList *catalogue = ArchivesList::instance();
    catalogue->addPairingToken(QString::fromStdString(token));
    catalogue->clearSyncMap();
    catalogue->clearPhoneArchives();
    catalogue->setKey(QString());
    TestFolders::resetVaultAndTemp();
    QDir().mkpath(CommonUtils::vaultFolderPath());
}

QString vaultPath(const QString &fileName)
{
    return CommonUtils::vaultFolderPath() + QLatin1Char('/') + fileName;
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
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList vaultEntries()
{
    return QDir(CommonUtils::vaultFolderPath())
        .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray someBytes(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + seed * 17 + (i >> 8)) & 0xff);
    return bytes;
}

bool grant(SyncTestClient &client, const QString &fileName, int operation)
{
    ArchivesList *catalogue = ArchivesList::instance();
    catalogue->setSyncOperation(fileName, operation);
    catalogue->setSyncing(true);
    rootMessage::CommandMessage reply;
    const bool ok = client.check(token, &reply).ok() && reply.archiveslist_size() == 1 &&
                    reply.archiveslist(0).archivefilename() == fileName.toStdString();
    catalogue->setSyncing(false);
    return ok;
}

} // namespace SyncTestFixture
