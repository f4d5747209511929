// A CSV file the user chose, from another safe or a browser, or anything else. Reading it
// never fails silently: a known header gives entries and unreadable rows on lines of the file,
// each line at most once and in order; anything else gives the reason. An entry's description
// reads back as the parts it was made of, unless a part itself holds a line break.
#include "EntryDescription.h"
#include "FuzzSupport.h"
#include "PasswordImport.h"

#include <cstddef>
#include <cstdint>

namespace {
bool singleLine(const EntryDescription &description)
{
    for (const QString *part :
         {&description.username, &description.url, &description.group, &description.totp}) {
        if (part->contains(QLatin1Char('\n')))
            return false;
    }
    return true;
}

void checkEntries(const PasswordImport &import, int lines)
{
    int last = 0;
    for (const PasswordImport::Entry &entry : import.entries) {
        FuzzSupport::require(entry.line > last && entry.line <= lines,
                             "entries come from rising lines of the file");
        FuzzSupport::require(!entry.title.isEmpty(), "every entry has a title");
        last = entry.line;
        if (!singleLine(entry.description))
            continue;
        const EntryDescription again = EntryDescription::fromText(entry.description.toText());
        FuzzSupport::require(again.toText() == entry.description.toText(),
                             "a description reads back as it was written");
    }
    for (const PasswordImport::Unreadable &row : import.unreadable)
        FuzzSupport::require(row.line >= 1 && row.line <= lines && !row.reason.isEmpty(),
                             "an unreadable row names its line and why");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    PasswordImport import;
    if (!import.readBytes(bytes)) {
        FuzzSupport::require(!import.error.isEmpty() && import.entries.isEmpty(),
                             "a file that is not read says why and gives nothing");
        return 0;
    }
    FuzzSupport::require(import.error.isEmpty() && !import.formatName.isEmpty(),
                         "a file that is read has a known format");
    QString text = PasswordImport::decoded(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const int lines = text.count(QLatin1Char('\n')) + 1;
    checkEntries(import, lines);
    return 0;
}
