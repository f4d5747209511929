/*
 * Turns Base64 text into bytes and back through OpenSSL's block functions. Both decoding entry
 * points share one routine that checks length and padding before the codec runs, then trims the
 * result by the padding that was found.
 */
#include "ChunkText.h"

#include <openssl/evp.h>

namespace {
// OpenSSL's codec takes "=" anywhere for zero bits and skips white space at either end.
int paddingOf(const std::string &text)
{
    const size_t size = text.size();
    // The text must hold at least two characters, which decodeAt ensures by turning away empty
    // text and lengths not divisible by four.
    const int padding = text[size - 1] != '=' ? 0 : text[size - 2] != '=' ? 1 : 2;
    const size_t firstEquals = text.find('=');
    const bool paddingOnlyAtEnd = firstEquals == std::string::npos || firstEquals == size - padding;
    const auto isBase64 = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '/';
    };
    const bool endsInside = isBase64(text[0]) && (padding > 0 || isBase64(text[size - 1]));
    return paddingOnlyAtEnd && endsInside ? padding : -1;
}

// Decodes text into bytes from position start on, leaving bytes start long when it fails.
bool decodeAt(const std::string &text, QByteArray &bytes, int start)
{
    if (text.empty()) {
        bytes.resize(start);
        return true;
    }
    if (text.size() % 4 != 0 || text.size() > size_t(INT_MAX) ||
        text.size() / 4 * 3 > size_t(INT_MAX - start))
        return false;
    const int padding = paddingOf(text);
    if (padding < 0)
        return false;
    bytes.resize(start + int(text.size() / 4 * 3));
    const int decoded =
        EVP_DecodeBlock(reinterpret_cast<unsigned char *>(bytes.data() + start),
                        reinterpret_cast<const unsigned char *>(text.data()), int(text.size()));
    // The codec counts padding as zero bytes: "QQ==" decodes to 3, so with start 5 the array
    // shrinks from 8 to 5 + 3 - 2 = 6.
    bytes.resize(decoded < 0 ? start : start + decoded - padding);
    return decoded >= 0;
}
} // namespace

bool ChunkText::decode(const std::string &text, QByteArray &bytes)
{
    return decodeAt(text, bytes, 0);
}

bool ChunkText::append(const std::string &text, QByteArray &bytes)
{
    return decodeAt(text, bytes, bytes.size());
}

void ChunkText::encode(const char *bytes, int size, std::string &text)
{
    // The extra byte takes the NUL that EVP_EncodeBlock writes but does not count: 4 bytes need
    // room for 9 and leave 8 characters.
    text.resize(size_t((size + 2) / 3 * 4 + 1));
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&text[0]),
                                        reinterpret_cast<const unsigned char *>(bytes), size);
    text.resize(size_t(written));
}
