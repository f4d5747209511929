#include "VaultRekey.h"

#include "ArchiveFormat.h"
#include "ArchiveRekey.h"
#include "ArchiveVersions.h"
#include "CommonUtils.h"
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

VaultRekey::Outcome VaultRekey::run(KeyKind oldKind, const QString &oldKey, KeyKind newKind,
                                    const QString &newKey, const Progress &progress)
{
    if (isPending() || oldKey.isEmpty() || newKey.isEmpty() ||
        (oldKind == KeyKind::Passphrase && !verify(oldKey)) || !begin(oldKind, newKind, newKey))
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

// The old passphrase's check file stays in its place until every archive is done.
bool VaultRekey::verifyOld(const QString &passphrase) const
{
    return verify(passphrase);
}

// Once the archives are done the new check file may already have taken its place.
bool VaultRekey::verifyNew(const QString &passphrase) const
{
    const PassphraseCheck pending(pathOf(newCheckName));
    return pending.exists() ? pending.verify(passphrase) : verify(passphrase);
}

bool VaultRekey::verify(const QString &passphrase) const
{
    return PassphraseCheck(pathOf(checkName)).verify(passphrase);
}

VaultRekey::Outcome VaultRekey::resume(const QString &oldKey, const QString &newKey,
                                       const Progress &progress)
{
    Marker marker = readMarker();
    if (!isPending() || !passphrasesHold(marker, oldKey, newKey))
        return Outcome();
    VaultLeftovers::removeStaleExports();
    Outcome outcome;
    if (!marker.archivesDone) {
        outcome = reencryptAll(oldKey, newKey, progress);
        marker.archivesDone = outcome.failed.isEmpty();
        if (!marker.archivesDone || !writeMarker(marker))
            return outcome;
    }
    outcome.finished = finish(marker.newKind);
    return outcome;
}

// A wrong old passphrase would open none of the archives still to do; they would be reported
// as unopened and left behind when the job ends.
bool VaultRekey::passphrasesHold(const Marker &marker, const QString &oldKey,
                                 const QString &newKey) const
{
    const bool oldHolds =
        marker.archivesDone || marker.oldKind == KeyKind::SettingKey || verifyOld(oldKey);
    const bool newHolds = marker.newKind == KeyKind::SettingKey || verifyNew(newKey);
    return oldHolds && newHolds && !newKey.isEmpty();
}

// The new check file first, then the marker: a marker never names a new passphrase whose check
// file is missing.
// A passphrase may be set before the vault holds anything, even before its folder is made.
bool VaultRekey::begin(KeyKind oldKind, KeyKind newKind, const QString &newKey) const
{
    if (!StorageFolders::makePrivateFolder(CommonUtils::vaultFolderPath()))
        return false;
    const PassphraseCheck newCheck(pathOf(newCheckName));
    const bool checkReady =
        newKind == KeyKind::Passphrase ? newCheck.write(newKey) : newCheck.remove();
    return checkReady && writeMarker({oldKind, newKind, false});
}

// Progress counts the archives, as the window lists them: each is counted once its kept
// versions are done too. Versions whose archive is gone follow, uncounted.
VaultRekey::Outcome VaultRekey::reencryptAll(const QString &oldKey, const QString &newKey,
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

void VaultRekey::reencryptFile(const QString &name, const QString &oldKey, const QString &newKey,
                               Outcome &outcome) const
{
    const QString path = pathOf(name);
    // Never written through a link: the file it points to is no file of the vault's.
    if (QFileInfo(path).isSymLink()) {
        outcome.unopened << name;
        return;
    }
    // Opening a file derives its key, which is what takes the time: the common case, a file
    // under the old key, is tried first, and the cause of a failure is looked for only then.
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
    const PassphraseCheck check(pathOf(checkName));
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
    return QDir(CommonUtils::vaultFolderPath()).entryList(kFiles, QDir::Name);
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
    return CommonUtils::vaultFilePath(name);
}
