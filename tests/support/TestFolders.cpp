/*
 * Small file and shell helpers for tests that work on the vault from outside the program's own
 * classes. They share no state; the caller sees a failure in the return value or the exit code,
 * except for the folder reset, which reports none.
 */
#include "TestFolders.h"

#include "StorageFolders.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <sys/stat.h>

namespace TestFolders {

// The exports' folder only when it is the test's own: a runtime folder may hold the exports of
// a program that the user is running.
void resetVaultAndTemp()
{
    QDir(StorageFolders::vaultFolder()).removeRecursively();
    const QString temp = StorageFolders::exportRoot();
    // The slash keeps a sibling such as base2 from passing as a folder below base.
    if (temp.startsWith(StorageFolders::base() + QLatin1Char('/')))
        QDir(temp).removeRecursively();
}

QString runSqlcipherShell(const QString &path, const QString &script, int *exitCode)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), path});
    shell.waitForStarted();
    shell.write(script.toUtf8());
    // The end of input makes the shell finish once it has run the script; without it the wait
    // would last its full minute.
    shell.closeWriteChannel();
    shell.waitForFinished(60000);
    if (exitCode)
        *exitCode = shell.exitCode();
    // Error output is not part of the result, so a failing script shows in the exit code.
    return QString::fromUtf8(shell.readAllStandardOutput());
}

// The text it's becomes 'it''s'.
QString quotedLiteral(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

int modeBits(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // Drops the file type and keeps the set-id and sticky bits: mode 0100600 gives 0600.
    return int(status.st_mode & 07777);
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace TestFolders
