/*
 * Builds new names from a random UUID stripped of braces and hyphens, and shortens given names by
 * searching for the last separator.
 */
#include "ArchiveFileName.h"

#include <QUuid>

QString ArchiveFileName::fresh()
{
    QString name = QUuid::createUuid().toString();
    name.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    return name + QStringLiteral(".dat");
}

QString ArchiveFileName::finalPathComponent(const QString &name)
{
    // Taking the later of both separators handles mixed paths; with neither, both searches give -1
    // and mid(0) returns the whole name.
    const int slash = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(slash + 1);
}
