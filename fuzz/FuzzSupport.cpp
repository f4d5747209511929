#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {
void require(bool condition, const char *promise)
{
    if (condition)
        return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

void startApplication(int *argc, char ***argv)
{
    // QCoreApplication keeps a reference to the count for its whole life.
    static int count = *argc;
    static QCoreApplication application(count, *argv);
}

// Removing the folder itself each time costs far more than removing what is in it.
void resetFolder(const QString &folder)
{
    QDir dir(folder);
    dir.mkpath(QStringLiteral("."));
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath()); // by path: QDir takes a name like ":x" as a resource
    }
}
} // namespace FuzzSupport
