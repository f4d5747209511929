#include "ArchiveVersions.h"

#include "ArchiveFormat.h"
#include "CommonUtils.h"
#include "DurableFile.h"
#include "VaultLeftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

const QString ArchiveVersions::folderName = QStringLiteral(".versions");
const int ArchiveVersions::keptCount = 3;

namespace {
// Fixed width and most significant first, so names sort by time: date "T" time, in UTC.
const QString kDateForm = QStringLiteral("yyyyMMdd");
const QString kTimeForm = QStringLiteral("HHmmsszzz");
const QString kSuffix = QStringLiteral(".dat");
// Two keeps within one millisecond take the next free millisecond; this bounds the search.
const int kMaxAttempts = 1000;

QString baseName(const QString &fileName)
{
    return fileName.endsWith(kSuffix) ? fileName.chopped(kSuffix.size()) : fileName;
}

// The time a version of base was kept, read from its file name; invalid when versionName is
// not a version of base.
QDateTime keptTime(const QString &versionName, const QString &base)
{
    const QString prefix = base + QLatin1Char('.');
    if (!versionName.startsWith(prefix) || !versionName.endsWith(kSuffix))
        return {};
    const QStringList parts =
        versionName.mid(prefix.size(), versionName.size() - prefix.size() - kSuffix.size())
            .split(QLatin1Char('T'));
    if (parts.size() != 2)
        return {};
    // Read as date and time apart: a local date-time could fall into a skipped hour. A valid
    // date with an invalid time would make midnight.
    const QTime time = QLocale::c().toTime(parts.at(1), kTimeForm);
    return time.isValid() ? QDateTime(QLocale::c().toDate(parts.at(0), kDateForm), time, Qt::UTC)
                          : QDateTime();
}

bool renameFile(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Works for folders too: after a rename, syncing the folder makes the new name durable.
bool setOwnerOnly(const QString &path, QFileDevice::Permissions extra)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | extra);
}
} // namespace

bool ArchiveVersions::keep(const QString &fileName) const
{
    const QString archive = archivePath(fileName);
    if (!QFileInfo(archive).isFile())
        return true;
    if (!makeFolder())
        return false;
    QDateTime time = QDateTime::currentDateTimeUtc();
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt, time = time.addMSecs(1)) {
        const QString target = versionPath(fileName, time);
        if (linkOrCopy(archive, target)) {
            const bool madePrivate = setOwnerOnly(target, {});
            prune(fileName);
            return madePrivate;
        }
        if (!QFileInfo::exists(target))
            return false;
    }
    return false;
}

QList<ArchiveVersions::Version> ArchiveVersions::list(const QString &fileName) const
{
    const QString base = baseName(fileName);
    QList<Version> versions;
    const QStringList names =
        QDir(folderPath()).entryList({base + QStringLiteral(".*") + kSuffix}, QDir::Files);
    for (const QString &name : names) {
        const QDateTime time = keptTime(name, base);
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
    DurableFile::sync(CommonUtils::vaultFolderPath());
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

QString ArchiveVersions::folderPath() const
{
    return CommonUtils::vaultFilePath(folderName);
}

QString ArchiveVersions::archivePath(const QString &fileName) const
{
    return CommonUtils::vaultFilePath(fileName);
}

// Only the user may look into the folder, even when it existed with wider permissions.
bool ArchiveVersions::makeFolder() const
{
    return QDir().mkpath(folderPath()) && setOwnerOnly(folderPath(), QFileDevice::ExeOwner);
}

QString ArchiveVersions::versionPath(const QString &fileName, const QDateTime &time) const
{
    return folderPath() + QLatin1Char('/') + baseName(fileName) + QLatin1Char('.') +
           QLocale::c().toString(time.date(), kDateForm) + QLatin1Char('T') +
           QLocale::c().toString(time.time(), kTimeForm) + kSuffix;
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
