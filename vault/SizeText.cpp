#include "SizeText.h"

namespace {
constexpr qint64 kKibi = 1024;
constexpr qint64 kMebi = kKibi * kKibi;
constexpr qint64 kGibi = kMebi * kKibi;

// Tenths of the unit, rounded down, written with their one decimal.
QString inTenths(qint64 bytes, qint64 unit, char suffix)
{
    const qint64 tenths = bytes * 10 / unit;
    return QStringLiteral("%1.%2%3").arg(tenths / 10).arg(tenths % 10).arg(QLatin1Char(suffix));
}
} // namespace

QString SizeText::of(qint64 bytes)
{
    if (bytes < kMebi)
        return QStringLiteral("%1k").arg(qMax<qint64>(0, bytes) / kKibi);
    if (bytes < kGibi)
        return inTenths(bytes, kMebi, 'M');
    return inTenths(bytes, kGibi, 'G');
}
