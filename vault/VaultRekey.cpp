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
#include <optional>

const QString VaultRekey::markerName = QStringLiteral(".rekey-job");
const QString VaultRekey::checkName = QStringLiteral(".passphrase-check");
const QString VaultRekey::newCheckName = QStringLiteral(".passphrase-check.new");

namespace {
const QByteArray kSettingWord = "setting";
const QByteArray kPassphraseWord = "passphrase";
const QByteArray kOldField = "old=";
const QByteArray kNewField = "new=";
const QByteArray kArchivesDoneLine = "archives=done";
const QByteArray kOldMacField = "mac-old=";
const QByteArray kNewMacField = "mac-new=";
// Far more than the few lines of a marker: anything longer is none.
constexpr qint64 kMaxMarkerSize = 512;
const QDir::Filters kFiles = QDir::Files | QDir::System;

QByteArray wordOf(VaultRekey::KeyKind kind)
{
    return kind == VaultRekey::KeyKind::Passphrase ? kPassphraseWord : kSettingWord;
}

std::optional<VaultRekey::KeyKind> kindOf(const QByteArray &line, const QByteArray &field)
{
    if (line == field + kPassphraseWord)
        return VaultRekey::KeyKind::Passphrase;
    if (line == field + kSettingWord)
        return VaultRekey::KeyKind::SettingKey;
    return std::nullopt;
}

// The MAC's value from its line (field and hex digits); empty when the line is no such line.
QByteArray macOf(const QByteArray &line, const QByteArray &field)
{
    const QByteArray hex = line.mid(field.size());
    const QByteArray mac = QByteArray::fromHex(hex);
    return line.startsWith(field) && !mac.isEmpty() && mac.toHex() == hex ? mac : QByteArray();
}

// Takes the line of field off the end of lines: its MAC, or empty when the last line is another.
QByteArray takeMac(QList<QByteArray> &lines, const QByteArray &field)
{
    if (lines.isEmpty() || !lines.last().startsWith(field))
        return QByteArray();
    return macOf(lines.takeLast(), field);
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
    const ArchiveKey newKey = begin(oldKind, oldKey, newKind, newSecret);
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

bool VaultRekey::isResumable() const
{
    return isResumable(readMarker());
}

bool VaultRekey::archivesDone() const
{
    return readMarker().archivesDone;
}

bool VaultRekey::needsOldKey() const
{
    return needsOldKey(readMarker());
}

bool VaultRekey::verifies(const ArchiveKey &oldKey, const ArchiveKey &newKey) const
{
    const Marker marker = readMarker();
    if (!isResumable(marker) || !keysHold(marker, oldKey, newKey))
        return false;
    return marker.isSigned() ? macHolds(marker, oldKey, newKey) : resumesUnsigned(marker);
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
    if (!verifies(oldKey, newKey))
        return Outcome();
    VaultLeftovers::removeStaleExports();
    Outcome outcome;
    // A removal has the old key at hand: it passes over the archives again, so that none can be
    // left under a key whose check file is about to go, whatever an earlier version's marker
    // says.
    bool archivesDone = marker.archivesDone && marker.newKind == KeyKind::Passphrase;
    if (!archivesDone) {
        outcome = reencryptAll(oldKey, newKey, progress);
        Marker done = marker;
        done.archivesDone = true;
        archivesDone = outcome.failed.isEmpty() && writeMarker(done, oldKey, newKey);
    }
    outcome.key = newKey;
    outcome.finished = archivesDone && finish(marker.newKind);
    return outcome;
}

// The old check file stays in place until the new one moves over it, or, for a removal, until
// the marker is gone.
bool VaultRekey::needsOldKey(const Marker &marker) const
{
    return marker.oldKind == KeyKind::Passphrase &&
           (!marker.archivesDone || marker.newKind == KeyKind::SettingKey ||
            PassphraseCheck(pathOf(newCheckName)).exists());
}

QByteArray VaultRekey::Marker::text() const
{
    QByteArray text = kOldField + wordOf(oldKind) + '\n' + kNewField + wordOf(newKind) + '\n';
    if (archivesDone)
        text += kArchivesDoneLine + '\n';
    return text;
}

// The program writes the new check file before the marker and a set job's marker only while no
// passphrase is set (the flag lives outside the vault folder): a job that needs a missing check
// file, or would put a new one over the passphrase set, is none of its own.
bool VaultRekey::isResumable(const Marker &marker) const
{
    if (!marker.wellFormed)
        return false;
    const bool newCheckThere = PassphraseCheck(pathOf(newCheckName)).exists();
    if (needsOldKey(marker) && !currentCheck().exists())
        return false;
    if (marker.newKind == KeyKind::Passphrase && !(newCheckThere || marker.archivesDone))
        return false;
    if (marker.newKind == KeyKind::Passphrase && !pendingCheck().exists())
        return false;
    return !(marker.oldKind == KeyKind::SettingKey && newCheckThere &&
             Settings::masterPassphraseSet());
}

// A wrong old key would open none of the archives still to do; they would be reported as
// unopened and left behind when the job ends. A job from a key to itself is none.
bool VaultRekey::keysHold(const Marker &marker, const ArchiveKey &oldKey,
                          const ArchiveKey &newKey) const
{
    const bool oldHolds = !needsOldKey(marker) || currentCheck().accepts(oldKey);
    const bool newHolds = marker.newKind == KeyKind::SettingKey || pendingCheck().accepts(newKey);
    return oldHolds && newHolds && !newKey.isEmpty() && newKey != oldKey;
}

bool VaultRekey::macHolds(const Marker &marker, const ArchiveKey &oldKey,
                          const ArchiveKey &newKey) const
{
    const QByteArray text = marker.text();
    return needsOldKey(marker) ? oldKey.verifiesMac(text, marker.oldMac)
                               : newKey.verifiesMac(text, marker.newMac);
}

// Without a MAC, a job is resumed only where nothing could be lost to whoever wrote it: from the
// setting's key, which anyone can read with; the move from an earlier version's key, whose new
// check file the same passphrase opens; a removal, which the user is asked about. A change
// between two passphrases could end under anyone's.
bool VaultRekey::resumesUnsigned(const Marker &marker) const
{
    return marker.oldKind == KeyKind::SettingKey || marker.newKind == KeyKind::SettingKey ||
           usesLegacyKey();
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
ArchiveKey VaultRekey::begin(KeyKind oldKind, const ArchiveKey &oldKey, KeyKind newKind,
                             const QString &newSecret) const
{
    if (!StorageFolders::makePrivateFolder(StorageFolders::vaultFolder()))
        return ArchiveKey();
    const PassphraseCheck newCheck(pathOf(newCheckName));
    ArchiveKey newKey;
    if (newKind == KeyKind::Passphrase)
        newKey = newCheck.write(newSecret, newPassphraseCost);
    else if (newCheck.remove())
        newKey = ArchiveKey(newSecret);
    Marker marker;
    marker.oldKind = oldKind;
    marker.newKind = newKind;
    if (newKey.isEmpty() || !writeMarker(marker, oldKey, newKey))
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

// A removal's marker goes before the old check file, which verifies it until then; a check
// file left by a stop or a failure after is no passphrase's, for the flag says none is set.
bool VaultRekey::finish(KeyKind newKind) const
{
    const PassphraseCheck check = currentCheck();
    const PassphraseCheck newCheck(pathOf(newCheckName));
    if (newKind == KeyKind::Passphrase && newCheck.exists() && !newCheck.moveTo(check))
        return false;
    Settings::setMasterPassphraseSet(newKind == KeyKind::Passphrase);
    if (!DurableFile::remove(pathOf(markerName)))
        return false;
    if (newKind == KeyKind::SettingKey)
        check.remove();
    return true;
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

// Read as the program writes it, line by line: old and new kinds, the archives' line if they
// are done, and the MACs, which only an earlier version's marker lacks.
VaultRekey::Marker VaultRekey::readMarker() const
{
    Marker marker;
    QFile file(pathOf(markerName));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxMarkerSize)
        return marker;
    QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() < 3 || !lines.takeLast().isEmpty())
        return marker;
    marker.newMac = takeMac(lines, kNewMacField);
    marker.oldMac = takeMac(lines, kOldMacField);
    if (lines.size() == 3 && lines.last() == kArchivesDoneLine) {
        lines.removeLast();
        marker.archivesDone = true;
    }
    const std::optional<KeyKind> oldKind = kindOf(lines.value(0), kOldField);
    const std::optional<KeyKind> newKind = kindOf(lines.value(1), kNewField);
    if (lines.size() != 2 || !oldKind || !newKind)
        return marker;
    marker.oldKind = *oldKind;
    marker.newKind = *newKind;
    // From the setting's key to itself is no job of the program's, and each MAC is under a
    // passphrase's key.
    marker.wellFormed =
        !(marker.oldKind == KeyKind::SettingKey && marker.newKind == KeyKind::SettingKey) &&
        (marker.oldMac.isEmpty() || marker.oldKind == KeyKind::Passphrase) &&
        (marker.newMac.isEmpty() || marker.newKind == KeyKind::Passphrase);
    return marker;
}

// Signed under each passphrase's key of the job, so that it verifies before and after the new
// check file takes the old one's place.
bool VaultRekey::writeMarker(const Marker &marker, const ArchiveKey &oldKey,
                             const ArchiveKey &newKey) const
{
    const QByteArray body = marker.text();
    QByteArray text = body;
    const auto sign = [&body, &text](const ArchiveKey &key, const QByteArray &field) {
        const QByteArray mac = key.mac(body);
        text += field + mac.toHex() + '\n';
        return !mac.isEmpty();
    };
    if (marker.oldKind == KeyKind::Passphrase && !sign(oldKey, kOldMacField))
        return false;
    if (marker.newKind == KeyKind::Passphrase && !sign(newKey, kNewMacField))
        return false;
    return DurableFile::write(pathOf(markerName), text);
}

QString VaultRekey::pathOf(const QString &name)
{
    return StorageFolders::vaultFile(name);
}
