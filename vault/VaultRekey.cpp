#include "VaultRekey.h"

#include "ArchiveFormat.h"
#include "ArchiveRekey.h"
#include "ArchiveVersions.h"
#include "DurableFile.h"
#include "PassphraseCheck.h"
#include "Settings.h"
#include "StorageFolders.h"
#include "VaultLeftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

const QString VaultRekey::markerName = QStringLiteral(".rekey-job");
const QString VaultRekey::checkName = QStringLiteral(".passphrase-check");
const QString VaultRekey::newCheckName = QStringLiteral(".passphrase-check.new");

namespace {
const QByteArray kSettingWord = "setting";
const QByteArray kPassphraseWord = "passphrase";
const QByteArray kOldField = "old=";
const QByteArray kNewField = "new=";
const QByteArray kArchivesDoneLine = "archives=done";
const QDir::Filters kFiles = QDir::Files | QDir::System;

QByteArray wordOf(VaultRekey::KeyKind kind)
{
    return kind == VaultRekey::KeyKind::Passphrase ? kPassphraseWord : kSettingWord;
}

VaultRekey::KeyKind kindOf(const QByteArray &word)
{
    return word == kPassphraseWord ? VaultRekey::KeyKind::Passphrase
                                   : VaultRekey::KeyKind::SettingKey;
}
} // namespace

VaultRekey::VaultRekey(const KeyDerivation::Cost &newPassphraseCost)
    : newPassphraseCost(newPassphraseCost)
{
}

VaultRekey::Outcome VaultRekey::run(KeyKind oldKind, const ArchiveKey &oldKey, KeyKind newKind,
                                    const QString &newSecret, const Progress &progress)
{
    if (isPending() || oldKey.isEmpty() || newSecret.isEmpty() ||
        (oldKind == KeyKind::Passphrase && !currentCheck().accepts(oldKey)))
        return Outcome();
    const ArchiveKey newKey = begin(oldKind, newKind, newSecret);
    if (newKey.isEmpty())
        return Outcome();
    return resume(oldKey, newKey, progress);
}

bool VaultRekey::isPending() const
{
    return QFileInfo::exists(pathOf(markerName));
}

VaultRekey::KeyKind VaultRekey::oldKind() const
{
    return readMarker().oldKind;
}

VaultRekey::KeyKind VaultRekey::newKind() const
{
    return readMarker().newKind;
}

bool VaultRekey::archivesDone() const
{
    return readMarker().archivesDone;
}

ArchiveKey VaultRekey::unlockOld(const QString &passphrase) const
{
    return unlock(passphrase);
}

ArchiveKey VaultRekey::unlockNew(const QString &passphrase) const
{
    return pendingCheck().unlock(passphrase);
}

ArchiveKey VaultRekey::unlock(const QString &passphrase) const
{
    return currentCheck().unlock(passphrase);
}

bool VaultRekey::usesLegacyKey() const
{
    return currentCheck().isLegacy();
}

VaultRekey::Outcome VaultRekey::resume(const ArchiveKey &oldKey, const ArchiveKey &newKey,
                                       const Progress &progress)
{
    const Marker marker = readMarker();
    if (!isPending() || !keysHold(marker, oldKey, newKey))
        return Outcome();
    VaultLeftovers::removeStaleExports();
    Outcome outcome;
    bool archivesDone = marker.archivesDone;
    if (!archivesDone) {
        outcome = reencryptAll(oldKey, newKey, progress);
        archivesDone =
            outcome.failed.isEmpty() && writeMarker({marker.oldKind, marker.newKind, true});
    }
    outcome.key = newKey;
    outcome.finished = archivesDone && finish(marker.newKind);
    return outcome;
}

// A wrong old key would open none of the archives still to do; they would be reported as
// unopened and left behind when the job ends.
bool VaultRekey::keysHold(const Marker &marker, const ArchiveKey &oldKey,
                          const ArchiveKey &newKey) const
{
    const bool oldHolds = marker.archivesDone || marker.oldKind == KeyKind::SettingKey ||
                          currentCheck().accepts(oldKey);
    const bool newHolds = marker.newKind == KeyKind::SettingKey || pendingCheck().accepts(newKey);
    return oldHolds && newHolds && !newKey.isEmpty();
}

// The old passphrase's check file stays in its place until every archive is done.
PassphraseCheck VaultRekey::currentCheck() const
{
    return PassphraseCheck(pathOf(checkName));
}

// Once the archives are done the new check file may already have taken its place.
PassphraseCheck VaultRekey::pendingCheck() const
{
    const PassphraseCheck pending(pathOf(newCheckName));
    return pending.exists() ? pending : currentCheck();
}

// The new check file first, then the marker: a marker never names a new passphrase whose check
// file is missing.
// A passphrase may be set before the vault holds anything, even before its folder is made.
ArchiveKey VaultRekey::begin(KeyKind oldKind, KeyKind newKind, const QString &newSecret) const
{
    if (!StorageFolders::makePrivateFolder(StorageFolders::vaultFolder()))
        return ArchiveKey();
    const PassphraseCheck newCheck(pathOf(newCheckName));
    ArchiveKey newKey;
    if (newKind == KeyKind::Passphrase)
        newKey = newCheck.write(newSecret, newPassphraseCost);
    else if (newCheck.remove())
        newKey = ArchiveKey(newSecret);
    if (newKey.isEmpty() || !writeMarker({oldKind, newKind, false}))
        return ArchiveKey();
    return newKey;
}

// Progress counts the archives, as the window lists them: each is counted once its kept
// versions are done too. Versions whose archive is gone follow, uncounted.
VaultRekey::Outcome VaultRekey::reencryptAll(const ArchiveKey &oldKey, const ArchiveKey &newKey,
                                             const Progress &progress) const
{
    Outcome outcome;
    const QStringList archives = archiveNames();
    QStringList versions = versionNames();
    for (int index = 0; index < archives.size(); ++index) {
        for (const QString &name : withVersions(archives.at(index))) {
            versions.removeOne(name);
            reencryptFile(name, oldKey, newKey, outcome);
        }
        if (progress)
            progress(index + 1, archives.size());
    }
    for (const QString &name : qAsConst(versions))
        reencryptFile(name, oldKey, newKey, outcome);
    return outcome;
}

void VaultRekey::reencryptFile(const QString &name, const ArchiveKey &oldKey,
                               const ArchiveKey &newKey, Outcome &outcome) const
{
    const QString path = pathOf(name);
    // Never written through a link: the file it points to is no file of the vault's.
    if (QFileInfo(path).isSymLink()) {
        outcome.unopened << name;
        return;
    }
    // Opening a file under a text key derives its key, which is what takes the time: the common
    // case, a file under the old key, is tried first, and the cause of a failure is looked for
    // only then.
    if (ArchiveRekey::reencrypt(path, oldKey, newKey))
        return;
    // A file under the new key was done by an earlier, stopped run.
    if (ArchiveFormat::opensWith(path, newKey))
        return;
    if (ArchiveFormat::opensWith(path, oldKey))
        outcome.failed << name;
    else
        outcome.unopened << name;
}

bool VaultRekey::finish(KeyKind newKind) const
{
    const PassphraseCheck check = currentCheck();
    const PassphraseCheck newCheck(pathOf(newCheckName));
    bool checkInPlace = true;
    if (newKind == KeyKind::SettingKey)
        checkInPlace = check.remove();
    else if (newCheck.exists())
        checkInPlace = newCheck.moveTo(check);
    if (!checkInPlace)
        return false;
    Settings::setMasterPassphraseSet(newKind == KeyKind::Passphrase);
    return DurableFile::remove(pathOf(markerName));
}

// The entries the vault scan opens; hidden files are the program's own.
QStringList VaultRekey::archiveNames() const
{
    return QDir(StorageFolders::vaultFolder()).entryList(kFiles, QDir::Name);
}

// Every file among the kept versions, vault-relative; none while that folder is refused, for
// it may lead out of the vault.
QStringList VaultRekey::versionNames() const
{
    QStringList names;
    if (!ArchiveVersions().refusal().isEmpty())
        return names;
    for (const QString &name :
         QDir(pathOf(ArchiveVersions::folderName)).entryList(kFiles, QDir::Name))
        names << ArchiveVersions::folderName + QLatin1Char('/') + name;
    return names;
}

// The archive and its kept versions, vault-relative.
QStringList VaultRekey::withVersions(const QString &archive) const
{
    QStringList names{archive};
    for (const ArchiveVersions::Version &version : ArchiveVersions().list(archive))
        names << ArchiveVersions::folderName + QLatin1Char('/') +
                     QFileInfo(version.path).fileName();
    return names;
}

VaultRekey::Marker VaultRekey::readMarker() const
{
    Marker marker;
    QFile file(pathOf(markerName));
    if (!file.open(QIODevice::ReadOnly))
        return marker;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(kOldField))
            marker.oldKind = kindOf(line.mid(kOldField.size()));
        else if (line.startsWith(kNewField))
            marker.newKind = kindOf(line.mid(kNewField.size()));
        else if (line == kArchivesDoneLine)
            marker.archivesDone = true;
    }
    return marker;
}

bool VaultRekey::writeMarker(const Marker &marker) const
{
    QByteArray text =
        kOldField + wordOf(marker.oldKind) + '\n' + kNewField + wordOf(marker.newKind) + '\n';
    if (marker.archivesDone)
        text += kArchivesDoneLine + '\n';
    return DurableFile::write(pathOf(markerName), text);
}

QString VaultRekey::pathOf(const QString &name)
{
    return StorageFolders::vaultFile(name);
}
