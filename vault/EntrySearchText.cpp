/*
 * Builds the searchable text from an item's content: the entry is parsed, its password and
 * labelled secret are wiped, and the notes are filtered line by line before the parts are joined.
 */
#include "EntrySearchText.h"

#include "EntryDescription.h"
#include "MemoryWipe.h"
#include "PasswordEntry.h"

#include <QStringList>

namespace {
// A labelled two-step secret, or a setup link that carries one.
bool holdsTwoStepSecret(const QString &line)
{
    // fromText stops at the first unlabelled line, so a secret further down ends up in the notes;
    // parsing each line alone finds it.
    return !EntryDescription::fromText(line).totp.isEmpty() ||
           line.contains(QLatin1String("otpauth://"), Qt::CaseInsensitive);
}

QString notesWithoutSecrets(const QString &notes)
{
    QStringList kept;
    for (const QString &line : notes.split(QLatin1Char('\n'))) {
        if (!holdsTwoStepSecret(line))
            kept << line;
    }
    return kept.join(QLatin1Char('\n'));
}
} // namespace

QString EntrySearchText::of(const QString &content)
{
    PasswordEntry entry = PasswordEntry::fromContent(content);
    MemoryWipe::wipe(entry.password);
    EntryDescription description = EntryDescription::fromText(entry.description);
    MemoryWipe::wipe(description.totp);
    return QStringList{description.username, description.url,
                       notesWithoutSecrets(description.notes)}
        .join(QLatin1Char('\n'));
}
