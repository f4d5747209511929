#ifndef MEMORYWIPE_H
#define MEMORYWIPE_H

class QByteArray;
class QString;

// Zeroes the memory of texts that held secrets before they are let go of. A text whose buffer
// is shared is detached first, so only this copy is zeroed: the other holders wipe their own.
class MemoryWipe
{
public:
    static void wipe(QString &text);
    static void wipe(QByteArray &bytes);
};

#endif // MEMORYWIPE_H
