#ifndef TESTFOLDERS_H
#define TESTFOLDERS_H

#include <QString>

// The vault and temporary folders beside the test executable, emptied for a clean start.
namespace TestFolders {
void resetVaultAndTemp();
// Runs the sqlcipher shell on a file with the given SQL script; returns its standard output.
QString runSqlcipherShell(const QString &path, const QString &script, int *exitCode = nullptr);
// The permission bits of a file (07777), -1 when it cannot be read.
int modeBits(const QString &path);
} // namespace TestFolders

#endif // TESTFOLDERS_H
