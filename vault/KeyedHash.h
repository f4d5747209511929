#ifndef KEYEDHASH_H
#define KEYEDHASH_H

#include <QByteArray>
#include <QStringView>

#include <cstddef>
#include <initializer_list>

// BLAKE2b under a random key of its own, drawn when it is made and zeroed when it goes: equal
// texts hash alike while it lives, and a hash left in memory afterwards cannot be checked
// against a dictionary of passwords, as an unkeyed hash can.
class KeyedHash
{
public:
    static constexpr std::size_t keySize = 32;

    KeyedHash();
    ~KeyedHash();
    KeyedHash(const KeyedHash &) = delete;
    KeyedHash &operator=(const KeyedHash &) = delete;

    // The hash of the texts in turn, each after its length, so that moving a boundary between
    // them gives another hash. The texts are read in place, without a copy.
    QByteArray of(std::initializer_list<QStringView> texts) const;

private:
    unsigned char m_key[keySize];
};

#endif // KEYEDHASH_H
