#ifndef TESTFOLDERS_H
#define TESTFOLDERS_H

#include <QByteArray>
#include <QString>

// The vault and temporary folders beside the test executable, emptied for a clean start.
namespace TestFolders {
void resetVaultAndTemp();
// Runs the sqlcipher shell on a file with the given SQL script; returns its standard output.
QString runSqlcipherShell(const QString &path, const QString &script, int *exitCode = nullptr);
// Writes text as an SQL string literal for such a script: quoted, inner quotes doubled.
QString quotedLiteral(const QString &text);
// Writes a new file, or replaces one, with content; false when it could not be written whole.
bool writeFile(const QString &path, const QByteArray &content);
// The permission bits of a file (07777), -1 when it cannot be read.
int modeBits(const QString &path);
} // namespace TestFolders

#endif // TESTFOLDERS_H
