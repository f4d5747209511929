#include "VaultLeftovers.h"

#include "ArchiveRekey.h"
#include "ArchiveVersions.h"
#include "StorageFolders.h"

#include <QDir>
#include <QFile>

const QString VaultLeftovers::receiveSuffix = QStringLiteral(".part");
const QString VaultLeftovers::restoringSuffix = QStringLiteral(".restoring");

namespace {
const QString kJournal = QStringLiteral("-journal");
} // namespace

void VaultLeftovers::clear()
{
    removeMatching(StorageFolders::vaultFolder(),
                   {receiveSuffix, receiveSuffix + ArchiveRekey::exportSuffix});
    removeStaleExports();
    putBackRestoring();
}

void VaultLeftovers::removeStaleExports()
{
    removeMatching(StorageFolders::vaultFolder(), {ArchiveRekey::exportSuffix});
    // A refused versions folder may lead out of the vault: nothing is deleted through it.
    if (ArchiveVersions().refusal().isEmpty())
        removeMatching(StorageFolders::vaultFile(ArchiveVersions::folderName),
                       {ArchiveRekey::exportSuffix});
}

// Only hidden plain files: the archives and anything of the user's are never named so.
void VaultLeftovers::removeMatching(const QString &folder, const QStringList &suffixes)
{
    QStringList patterns;
    for (const QString &suffix : suffixes)
        patterns << QStringLiteral(".*") + suffix << QStringLiteral(".*") + suffix + kJournal;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
}

// ".<archive file name>.restoring" is a kept version, under the vault's key: it goes back to the
// versions rather than being lost.
void VaultLeftovers::putBackRestoring()
{
    const QDir vault(StorageFolders::vaultFolder());
    const QStringList names = vault.entryList({QStringLiteral(".*") + restoringSuffix},
                                              QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString fileName = name.mid(1).chopped(restoringSuffix.size());
        ArchiveVersions().putBack(fileName, vault.filePath(name));
    }
}
