#ifndef CHUNKTEXT_H
#define CHUNKTEXT_H

#include <QByteArray>
#include <string>

// The Base64 text that carries a chunk's bytes (standard alphabet, "=" padding, no line
// breaks). Every chunk of an archive passes through here, so it uses OpenSSL's block codec,
// several times faster than Qt's; the strictness checks around it are our own.
class ChunkText
{
public:
    // The bytes of text; false when text is anything but strict Base64 (a character outside
    // the alphabet, padding other than one or two "=" at the end, a length not a multiple of
    // four). bytes is then undefined.
    static bool decode(const std::string &text, QByteArray &bytes);
    // As decode, but the bytes of text are added after those bytes holds already; on false
    // bytes is as it was.
    static bool append(const std::string &text, QByteArray &bytes);
    // The text of size bytes.
    static void encode(const char *bytes, int size, std::string &text);
};

#endif // CHUNKTEXT_H
