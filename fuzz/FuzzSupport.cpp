#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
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

void resetFolder(const QString &folder)
{
    QDir dir(folder);
    dir.removeRecursively();
    dir.mkpath(QStringLiteral("."));
}
} // namespace FuzzSupport
