#include "ArchiveVersions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <unistd.h>

const QString ArchiveVersions::folderName = QStringLiteral(".versions");
const int ArchiveVersions::keptCount = 3;

namespace {
// Fixed width and most significant first, so names sort by time.
const QString kTimeForm = QStringLiteral("yyyyMMdd'T'HHmmsszzz");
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
    const QString text =
        versionName.mid(prefix.size(), versionName.size() - prefix.size() - kSuffix.size());
    QDateTime time = QLocale::c().toDateTime(text, kTimeForm);
    time.setTimeSpec(Qt::UTC);
    return time;
}

bool setOwnerOnly(const QString &path, QFileDevice::Permissions extra)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | extra);
}
} // namespace

ArchiveVersions::ArchiveVersions(const QString &vaultFolder) : m_vaultFolder(vaultFolder) {}

bool ArchiveVersions::keep(const QString &fileName) const
{
    const QString archivePath = m_vaultFolder + QLatin1Char('/') + fileName;
    if (!QFileInfo(archivePath).isFile())
        return true;
    if (!makeFolder())
        return false;
    QDateTime time = QDateTime::currentDateTimeUtc();
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt, time = time.addMSecs(1)) {
        const QString target = versionPath(fileName, time);
        if (linkOrCopy(archivePath, target)) {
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

QString ArchiveVersions::folderPath() const
{
    return m_vaultFolder + QLatin1Char('/') + folderName;
}

// Only the user may look into the folder, even when it existed with wider permissions.
bool ArchiveVersions::makeFolder() const
{
    return QDir().mkpath(folderPath()) && setOwnerOnly(folderPath(), QFileDevice::ExeOwner);
}

QString ArchiveVersions::versionPath(const QString &fileName, const QDateTime &time) const
{
    return folderPath() + QLatin1Char('/') + baseName(fileName) + QLatin1Char('.') +
           QLocale::c().toString(time, kTimeForm) + kSuffix;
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
