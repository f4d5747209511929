#ifndef INCOMINGARCHIVE_H
#define INCOMINGARCHIVE_H

#include "ArchiveKey.h"

#include <QFile>
#include <QString>
#include <memory>
#include <string>
#include <thread>

class ArrivingFile;

// An archive file arriving from the phone. It is written under a hidden name in the vault
// folder, which neither the vault scan nor the catalogue lists, and takes the place of the
// archive only once it has arrived whole and opens as an archive: a cut-off or foreign file
// never replaces anything, and a crash mid-upload leaves no archive behind. The phone keeps its
// archives under the setting's key; one that arrives under a key other than the desktop's is
// re-encrypted with the desktop's key before it replaces anything. The check of the whole file can
// run while it arrives, on a thread of its own, so that little of it is left after the last
// chunk.
class IncomingArchive
{
public:
    // Received into the vault folder vaultFolder.
    explicit IncomingArchive(const QString &vaultFolder);
    // Removes the received file and its re-encrypted copy, unless one has replaced the archive.
    ~IncomingArchive();
    IncomingArchive(const IncomingArchive &) = delete;
    IncomingArchive &operator=(const IncomingArchive &) = delete;

    // Creates the (empty) receive file; false when it cannot be created.
    bool create();
    // Starts the check of the file under phoneKey as it arrives, taking it to be announcedSize
    // bytes long as the phone said; check() checks it again only when that check failed or the
    // file has another size.
    void checkWhileArriving(const ArchiveKey &phoneKey, qint64 announcedSize);
    // Decodes one chunk's Base64 text and appends the bytes, which are written a block at a
    // time. False when the text holds anything outside Base64 or the write fails.
    bool append(const std::string &base64);
    // Puts the received file on disk, checks it with phoneKey and, when desktopKey differs,
    // makes the re-encrypted copy that place() moves. False when it is no whole archive.
    bool check(const ArchiveKey &phoneKey, const ArchiveKey &desktopKey);
    // Moves the checked file over the archive fileName of the vault folder, which is kept as a
    // version (not pruned). False leaves the archive as it was.
    bool place(const QString &fileName);

    // "." followed by a fresh UUID and ".part".
    static QString newReceiveName();

private:
    bool writePending();
    bool storeDurably();
    bool isWhole(const ArchiveKey &phoneKey);
    void publish(bool ended);
    void finishEarlyCheck();
    QString underDesktopKey(const ArchiveKey &phoneKey, const ArchiveKey &desktopKey);

    const QString vaultFolder;
    QFile file;
    QByteArray pending;                     // decoded and not yet written; its room is used again
    QString rekeyedPath;                    // the re-encrypted copy, once one is made
    QString checkedPath;                    // what place() moves, once check() has passed
    std::unique_ptr<ArrivingFile> arriving; // while the early check reads the file
    std::thread earlyCheck;
    bool earlyVerdict = false; // read once the early check has been joined
};

#endif // INCOMINGARCHIVE_H
