#include "PasswordExport.h"

#include "CsvFormat.h"
#include "CsvTable.h"
#include "DurableFile.h"
#include "EntryDescription.h"
#include "ItemStore.h"
#include "PasswordEntry.h"

#include <QTemporaryFile>

namespace {
QByteArray line(const QStringList &fields)
{
    QByteArray text;
    for (const QString &field : fields) {
        if (!text.isEmpty())
            text += ',';
        text += CsvTable::quoted(field);
    }
    return text + '\n';
}

bool writeLine(QFile &file, const QStringList &fields)
{
    const QByteArray text = line(fields);
    return file.write(text) == text.size();
}

// The entry's fields in the order of Bitwarden's header.
QStringList fieldsOf(const QString &title, const PasswordEntry &entry)
{
    const EntryDescription description = EntryDescription::fromText(entry.description);
    return {description.group,    QString(),      QStringLiteral("login"), title,
            description.notes,    QString(),      QStringLiteral("0"),     description.url,
            description.username, entry.password, description.totp};
}
} // namespace

int PasswordExport::write(const ItemStore &store, const QString &path)
{
    // Made new (never opened through a link) and readable by its owner only.
    QTemporaryFile file(DurableFile::hiddenSibling(path, QStringLiteral(".XXXXXX")));
    if (!file.open())
        return -1;
    // A write refused on the way (a full disk) must not read as a complete export.
    bool wroteAll = writeLine(file, CsvFormat::bitwardenHeader());
    int written = 0;
    for (const auto &[record, content] : store.textsOfKind(ItemKind::PasswordEntry)) {
        const PasswordEntry entry = PasswordEntry::fromContent(content);
        wroteAll &= writeLine(file, fieldsOf(PasswordEntry::titleOf(record.name()), entry));
        ++written;
    }
    if (!wroteAll || !DurableFile::sync(file))
        return -1;
    file.close();
    // A link put at path since the user chose it is refused here; one put there after this
    // check is replaced by the rename itself, and the file it names stays as it was.
    if (DurableFile::isLink(path) || !DurableFile::replace(file.fileName(), path))
        return -1;
    file.setAutoRemove(false);
    return written;
}
