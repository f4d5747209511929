#include "PasswordExport.h"

#include "CsvFormat.h"
#include "CsvTable.h"
#include "EntryDescription.h"
#include "ItemStore.h"
#include "PasswordEntry.h"

#include <QSaveFile>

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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return -1;
    file.write(line(CsvFormat::bitwardenHeader()));
    int written = 0;
    for (const auto &[record, content] : store.textsOfKind(ItemKind::PasswordEntry)) {
        const PasswordEntry entry = PasswordEntry::fromContent(content);
        file.write(line(fieldsOf(PasswordEntry::titleOf(record.name()), entry)));
        ++written;
    }
    return file.commit() ? written : -1;
}
