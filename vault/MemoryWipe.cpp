/*
 * Zeroes a buffer before clear() lets go of it; the other order would leave the bytes in memory.
 */
#include "MemoryWipe.h"

#include <QByteArray>
#include <QString>
#include <sodium.h>

void MemoryWipe::wipe(QString &text)
{
    if (!text.isEmpty())
        sodium_memzero(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

void MemoryWipe::wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}
