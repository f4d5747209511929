#include "TestFolders.h"

#include "CommonUtils.h"

#include <QDir>
#include <QProcess>

namespace TestFolders {

void resetVaultAndTemp()
{
    for (const QString &path : {CommonUtils::vaultFolderPath(), CommonUtils::tempFolderPath()})
        QDir(path).removeRecursively();
}

QString runSqlcipherShell(const QString &path, const QString &script, int *exitCode)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), path});
    shell.waitForStarted();
    shell.write(script.toUtf8());
    shell.closeWriteChannel();
    shell.waitForFinished(60000);
    if (exitCode)
        *exitCode = shell.exitCode();
    return QString::fromUtf8(shell.readAllStandardOutput());
}

} // namespace TestFolders
