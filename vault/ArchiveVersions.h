#ifndef ARCHIVEVERSIONS_H
#define ARCHIVEVERSIONS_H

#include <QDateTime>
#include <QList>
#include <QString>

// The earlier states of the archives of one vault. Before an archive file is replaced, its
// file is kept in the vault's private folder ".versions" as "<file>.<time>Z.dat", where <file>
// is the archive's whole file name and <time> the UTC time it was kept; the newest three are
// kept per archive. Versions kept before they were named so, "<file without .dat>.<time>.dat",
// count as versions of "<file>.dat". The folder is never listed nor synced, and it is refused
// as the vault folder is (StorageFolders::refusalOf): nothing is kept in it nor read from it.
class ArchiveVersions
{
public:
    struct Version
    {
        QDateTime time; // when the version was kept, in UTC
        QString path;
    };

    static const QString folderName;
    static const int keptCount;

    // The versions of the program's vault (StorageFolders).
    ArchiveVersions();
    // The versions of the archives in vaultFolder.
    explicit ArchiveVersions(const QString &vaultFolder);

    // Keeps the archive fileName of the vault (if it exists) as a version before it is
    // replaced: a hard link (a copy where linking fails), pruned to the newest keptCount.
    // False when it could not be kept; true when there is no such archive.
    bool keep(const QString &fileName) const;
    // As keep, but the versions are not pruned: removing the last link of a large file takes
    // long, and prune() may do it later.
    bool keepUnpruned(const QString &fileName) const;
    // Removes all but the newest keptCount versions of the archive fileName.
    void prune(const QString &fileName) const;
    // The versions of the archive fileName, newest first; none while the folder is refused.
    QList<Version> list(const QString &fileName) const;
    // Puts version back as the archive fileName; the archive it replaces becomes a version in
    // turn. The archive is replaced in one rename, never left half written. False when the
    // version could not be put back; the archive is then as it was.
    bool restore(const QString &fileName, const Version &version) const;
    // Moves the file at path, a version of the archive fileName that a stopped restore left
    // outside the folder, back among its versions, as kept at the file's last change. False
    // when it could not be moved; it is then left where it is.
    bool putBack(const QString &fileName, const QString &path) const;

    // Why the folder may not hold versions (a link, another user's, open to others); empty
    // when it may, and while it is not there yet.
    QString refusal() const;

private:
    QString folderPath() const;
    QString archivePath(const QString &fileName) const;
    bool makeFolder() const;
    QString versionPath(const QString &fileName, const QDateTime &time) const;
    static bool linkOrCopy(const QString &archivePath, const QString &versionPath);

    QString m_vaultFolder;
};

#endif // ARCHIVEVERSIONS_H
