/*
 * Puts a vault into the state where the passphrase directly opens its archives. The check file is
 * written first, then the archives and their kept versions move from the settings key to the
 * passphrase, and the flag in the settings is set last. A failure stops the sequence at once, with
 * earlier files already converted and the flag not set here.
 */
#include "LegacyVault.h"

#include "ArchiveFormat.h"
#include "ArchiveRekey.h"
#include "ArchiveVersions.h"
#include "Settings.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StorageFolders.h"
#include "VaultRekey.h"

#include <QDir>

namespace LegacyVault {

bool writeCheck(const QString &path, const QString &passphrase)
{
    SqliteDatabase database;
    if (!database.open(path, passphrase))
        return false;
    SqliteWrapper wrapper(&database);
    // The inserted word goes into the table made just before, so the order matters; stepFailed()
    // also has to be clear for success.
    return wrapper.execute(QStringLiteral("create table passphraseCheck (word TEXT NOT NULL)")) &&
           wrapper.execute(QStringLiteral("insert into passphraseCheck values ('Brisallo')")) &&
           !wrapper.stepFailed();
}

bool setPassphrase(const QString &passphrase)
{
    const QString vault = StorageFolders::vaultFolder();
    if (!StorageFolders::makePrivateFolder(vault) ||
        !writeCheck(StorageFolders::vaultFile(VaultRekey::checkName), passphrase))
        return false;
    const QString settingKey = Settings::defaultArchiveKey();
    const QDir vaultDir(vault);
    // A versions folder that does not exist lists no files and is passed over.
    for (const QDir &folder : {vaultDir, QDir(vaultDir.filePath(ArchiveVersions::folderName))}) {
        for (const QString &name : folder.entryList(QDir::Files)) {
            const QString path = folder.filePath(name);
            // Files that the settings key does not open are left as they are, rather than counted
            // as failures.
            if (ArchiveFormat::opensWith(path, settingKey) &&
                !ArchiveRekey::reencrypt(path, settingKey, passphrase))
                return false;
        }
    }
    Settings::setMasterPassphraseSet(true);
    return true;
}

} // namespace LegacyVault
