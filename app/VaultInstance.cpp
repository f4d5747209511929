#include "VaultInstance.h"

#include "StorageFolders.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

const QString VaultInstance::lockFileName = QStringLiteral(".brisallo.lock");

namespace {
// Long enough for a copy busy with a dialog or a scan to answer, short enough for a user
// waiting for a window.
constexpr int answerTimeoutMs = 5000;
const QByteArray answerByte = QByteArrayLiteral("1");

// Two vaults, or two users with one vault path, never share a socket: the name holds the user
// and a digest of the vault's real path.
QString socketPathFor(const QString &vaultFolder)
{
    const QString path = QFileInfo(vaultFolder).canonicalFilePath();
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(path.isEmpty() ? vaultFolder : path),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("brisallo-%1-%2").arg(::geteuid()).arg(QLatin1String(digest)));
}

// A socket of another user's in our socket's place is neither talked to nor replaced.
bool isOwnOrAbsent(const QString &path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return true;
    return status.st_uid == ::geteuid();
}
} // namespace

VaultInstance::VaultInstance(const QString &vaultFolder, QObject *parent)
    : QObject(parent), m_vaultFolder(vaultFolder),
      m_lock(StorageFolders::fileIn(vaultFolder, lockFileName))
{
    // Only a lock whose process is gone (or is another program now) is stale: however long a
    // copy runs, its lock holds.
    m_lock.setStaleLockTime(0);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &VaultInstance::answer);
}

bool VaultInstance::claim()
{
    // The folder is the program's own to make on a first start; one that is there stays as it is.
    StorageFolders::makePrivateFolder(m_vaultFolder);
    // The name needs the folder's real path, so it waits for the folder.
    m_socketPath = socketPathFor(m_vaultFolder);
    if (!m_lock.tryLock())
        return false;
    listen();
    return true;
}

// Holding the vault's lock, a socket left in our place is a dead copy's: it goes.
void VaultInstance::listen()
{
    if (!isOwnOrAbsent(m_socketPath))
        return;
    QLocalServer::removeServer(m_socketPath);
    m_server.listen(m_socketPath);
}

bool VaultInstance::askHolderToFront() const
{
    if (!isOwnOrAbsent(m_socketPath))
        return false;
    QLocalSocket socket;
    const QDeadlineTimer deadline(answerTimeoutMs);
    socket.connectToServer(m_socketPath, QIODevice::ReadOnly);
    return socket.waitForConnected(int(deadline.remainingTime())) &&
           socket.waitForReadyRead(int(deadline.remainingTime())) &&
           socket.read(answerByte.size()) == answerByte;
}

void VaultInstance::answer()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        socket->write(answerByte);
        socket->disconnectFromServer();
        emit frontRequested();
    }
}
