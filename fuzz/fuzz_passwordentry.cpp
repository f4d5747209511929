// A password entry's stored content, which comes from archive files and so from the phone.
// The format has no escaping, so tags inside a password are lost on reading; what reading
// promises is checked here: the description is what follows the last tag, and an entry read
// once keeps its description when it is stored and read again.
#include "FuzzSupport.h"
#include "PasswordEntry.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString content = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const PasswordEntry entry = PasswordEntry::fromContent(content);
    if (!content.contains(PasswordEntry::tag())) {
        FuzzSupport::require(entry.password.isEmpty() && entry.description.isEmpty(),
                             "content without a tag reads as an empty entry");
        return 0;
    }
    FuzzSupport::require(content.endsWith(entry.description) &&
                             !entry.description.contains(PasswordEntry::tag()),
                         "the description is what follows the last tag");
    const PasswordEntry again = PasswordEntry::fromContent(entry.toContent());
    FuzzSupport::require(again.description == entry.description,
                         "a stored entry keeps its description");
    return 0;
}
