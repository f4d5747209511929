#include "ArchiveVersions.h"

#include "ArchiveFormat.h"
#include "DurableFile.h"
#include "StorageFolders.h"
#include "VaultLeftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

const QString ArchiveVersions::folderName = QStringLiteral(".versions");
const int ArchiveVersions::keptCount = 3;

ArchiveVersions::ArchiveVersions() : ArchiveVersions(StorageFolders::vaultFolder()) {}

ArchiveVersions::ArchiveVersions(const QString &vaultFolder) : m_vaultFolder(vaultFolder) {}

namespace {
// Fixed width and most significant first, so names sort by time: date "T" time "Z", in UTC.
const QString kDateForm = QStringLiteral("yyyyMMdd");
const QString kTimeForm = QStringLiteral("HHmmsszzz");
const QString kSuffix = QStringLiteral(".dat");
// Marks the names made after the whole file name: without it the version of an archive "x"
// would read as an earlier-named version of "x.dat".
const QString kUtcMark = QStringLiteral("Z");
// Two keeps within one millisecond take the next free millisecond; this bounds the search.
const int kMaxAttempts = 1000;

// The time in versionName between prefix and ending; invalid when the name has not that form.
QDateTime timeBetween(const QString &versionName, const QString &prefix, const QString &ending)
{
    if (versionName.size() <= prefix.size() + ending.size() || !versionName.startsWith(prefix) ||
        !versionName.endsWith(ending))
        return {};
    const QStringList parts =
        versionName.mid(prefix.size(), versionName.size() - prefix.size() - ending.size())
            .split(QLatin1Char('T'));
    if (parts.size() != 2)
        return {};
    // Read as date and time apart: a local date-time could fall into a skipped hour. A valid
    // date with an invalid time would make midnight.
    const QTime time = QLocale::c().toTime(parts.at(1), kTimeForm);
    return time.isValid() ? QDateTime(QLocale::c().toDate(parts.at(0), kDateForm), time, Qt::UTC)
                          : QDateTime();
}

// The time a version of the archive fileName was kept, read from its name; invalid when
// versionName is not one of its versions.
QDateTime keptTime(const QString &versionName, const QString &fileName)
{
    const QDateTime time =
        timeBetween(versionName, fileName + QLatin1Char('.'), kUtcMark + kSuffix);
    if (time.isValid() || !fileName.endsWith(kSuffix))
        return time;
    return timeBetween(versionName, fileName.chopped(kSuffix.size()) + QLatin1Char('.'), kSuffix);
}

bool renameFile(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Works for folders too.
bool setOwnerOnly(const QString &path, QFileDevice::Permissions extra)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | extra);
}
} // namespace

bool ArchiveVersions::keep(const QString &fileName) const
{
    const bool kept = keepUnpruned(fileName);
    prune(fileName);
    return kept;
}

bool ArchiveVersions::keepUnpruned(const QString &fileName) const
{
    const QString archive = archivePath(fileName);
    if (!QFileInfo(archive).isFile())
        return true;
    if (!makeFolder())
        return false;
    QDateTime time = QDateTime::currentDateTimeUtc();
    // Never named before a version kept already: within one millisecond a pruned version's name
    // comes free again, and a version named there would be the oldest and pruned at once.
    const QList<Version> kept = list(fileName);
    if (!kept.isEmpty() && kept.first().time >= time)
        time = kept.first().time.addMSecs(1);
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt, time = time.addMSecs(1)) {
        const QString target = versionPath(fileName, time);
        if (linkOrCopy(archive, target))
            return setOwnerOnly(target, {});
        if (!QFileInfo::exists(target))
            return false;
    }
    return false;
}

// Every name is read: a file name may hold characters that a name filter takes as wildcards.
QList<ArchiveVersions::Version> ArchiveVersions::list(const QString &fileName) const
{
    QList<Version> versions;
    if (!refusal().isEmpty())
        return versions;
    for (const QString &name : QDir(folderPath()).entryList(QDir::Files | QDir::Hidden)) {
        const QDateTime time = keptTime(name, fileName);
        if (time.isValid())
            versions.append({time, folderPath() + QLatin1Char('/') + name});
    }
    std::sort(versions.begin(), versions.end(),
              [](const Version &a, const Version &b) { return a.time > b.time; });
    return versions;
}

// The chosen version leaves the folder before the current archive is kept, so pruning cannot
// take it. A journal left beside the archive belongs to the replaced file: SQLite would apply
// it to the restored one.
bool ArchiveVersions::restore(const QString &fileName, const Version &version) const
{
    const QString archive = archivePath(fileName);
    const QString restoring =
        archivePath(QLatin1Char('.') + fileName + VaultLeftovers::restoringSuffix);
    if (!renameFile(version.path, restoring))
        return false;
    DurableFile::sync(restoring);
    if (!keep(fileName)) {
        renameFile(restoring, version.path);
        return false;
    }
    ArchiveFormat::removeStaleJournal(archive);
    if (!renameFile(restoring, archive)) {
        renameFile(restoring, version.path);
        return false;
    }
    DurableFile::sync(m_vaultFolder);
    return true;
}

bool ArchiveVersions::putBack(const QString &fileName, const QString &path) const
{
    if (!makeFolder())
        return false;
    QDateTime time = QFileInfo(path).lastModified().toUTC();
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt, time = time.addMSecs(1)) {
        const QString target = versionPath(fileName, time);
        // link() never replaces a version of the same time; the rename then drops the old name.
        if (::link(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0)
            return QFile::remove(path) && DurableFile::sync(folderPath());
        if (errno != EEXIST)
            return false;
    }
    return false;
}

QString ArchiveVersions::refusal() const
{
    return StorageFolders::refusalOf(folderPath());
}

QString ArchiveVersions::folderPath() const
{
    return archivePath(folderName);
}

QString ArchiveVersions::archivePath(const QString &fileName) const
{
    return StorageFolders::fileIn(m_vaultFolder, fileName);
}

// A folder that is there already is checked first: through a link the versions, and the
// making private, would go wherever it points.
bool ArchiveVersions::makeFolder() const
{
    if (!refusal().isEmpty())
        return false;
    ::mkdir(QFile::encodeName(folderPath()).constData(), S_IRWXU);
    return QFileInfo(folderPath()).isDir() && refusal().isEmpty() &&
           setOwnerOnly(folderPath(), QFileDevice::ExeOwner);
}

QString ArchiveVersions::versionPath(const QString &fileName, const QDateTime &time) const
{
    return folderPath() + QLatin1Char('/') + fileName + QLatin1Char('.') +
           QLocale::c().toString(time.date(), kDateForm) + QLatin1Char('T') +
           QLocale::c().toString(time.time(), kTimeForm) + kUtcMark + kSuffix;
}

// A hard link costs no space and stays whole when the archive's name is renamed over; the
// copy serves file systems without links. A link shares the archive's permissions, so making
// the version owner-only makes the archive so too. Never replaces an existing file.
bool ArchiveVersions::linkOrCopy(const QString &archivePath, const QString &versionPath)
{
    if (::link(QFile::encodeName(archivePath).constData(),
               QFile::encodeName(versionPath).constData()) == 0)
        return true;
    return errno != EEXIST && QFile::copy(archivePath, versionPath);
}

void ArchiveVersions::prune(const QString &fileName) const
{
    const QList<Version> versions = list(fileName);
    for (int i = keptCount; i < versions.size(); ++i)
        QFile::remove(versions.at(i).path);
}
