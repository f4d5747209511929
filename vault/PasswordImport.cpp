#include "PasswordImport.h"

#include "CsvFormat.h"
#include "ItemStore.h"
#include "PasswordEntry.h"

#include <QFile>
#include <QSet>
#include <QTextCodec>
#include <QUrl>

const qint64 PasswordImport::maxFileSize = 50 * 1024 * 1024;

namespace {
// The key by which two entries count as the same.
QString sameness(const QString &title, const QString &password)
{
    return title + QChar(0) + password;
}

QString partOf(const QStringList &fields, int index)
{
    return index >= 0 && index < fields.size() ? fields[index] : QString();
}
} // namespace

bool PasswordImport::readFile(const QString &path, const CsvTable::Progress &progress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法读取文件。");
        return false;
    }
    // The size is checked on what is read as well: a file may say less of itself than it holds.
    const QByteArray bytes = file.size() > maxFileSize ? QByteArray() : file.read(maxFileSize + 1);
    if (file.size() > maxFileSize || bytes.size() > maxFileSize) {
        error = QStringLiteral("文件超过 50 MB，无法导入。");
        return false;
    }
    return readBytes(bytes, progress);
}

// Spreadsheets here save CSV in GB18030 unless told otherwise.
QString PasswordImport::decoded(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    const QString chosen =
        state.invalidChars == 0 ? text : QTextCodec::codecForName("GB18030")->toUnicode(bytes);
    return chosen.startsWith(QChar(0xFEFF)) ? chosen.mid(1) : chosen;
}

bool PasswordImport::readBytes(const QByteArray &bytes, const CsvTable::Progress &progress)
{
    CsvTable table;
    if (!table.read(decoded(bytes).toUtf8(), progress)) {
        error = QStringLiteral("无法读取文件。");
        return false;
    }
    if (!readRecords(table.records))
        return false;
    if (table.unclosedQuoteLine > 0)
        unreadable.append({table.unclosedQuoteLine, QStringLiteral("引号没有结束")});
    return true;
}

bool PasswordImport::readRecords(const QList<CsvTable::Record> &records)
{
    const QStringList header = records.isEmpty() ? QStringList() : records.first().fields;
    const CsvFormat *format = CsvFormat::recognise(header);
    if (!format) {
        error = QStringLiteral("无法识别的文件格式。第一行应当含有以下某一组列名：\n") +
                CsvFormat::expectedColumns();
        return false;
    }
    formatName = format->name;
    const QVector<int> parts = format->partIndexes(header);
    for (int i = 1; i < records.size(); ++i) {
        const CsvTable::Record &record = records[i];
        if (record.fields.size() < header.size()) {
            unreadable.append({record.line, QStringLiteral("列数不足")});
            continue;
        }
        const auto part = [&](CsvFormat::Part which) {
            return partOf(record.fields, parts[which]);
        };
        Entry entry;
        entry.line = record.line;
        entry.title = titleFor(part(CsvFormat::Title), part(CsvFormat::Url));
        entry.password = part(CsvFormat::Password);
        entry.description = {part(CsvFormat::Username), part(CsvFormat::Url),
                             part(CsvFormat::Group), part(CsvFormat::Totp), part(CsvFormat::Notes)};
        entries.append(entry);
    }
    return true;
}

QString PasswordImport::titleFor(const QString &name, const QString &url)
{
    if (!name.trimmed().isEmpty())
        return name;
    const QString host = QUrl::fromUserInput(url.trimmed()).host();
    return host.isEmpty() ? QStringLiteral("未命名") : host;
}

PasswordImport::Outcome PasswordImport::storeInto(ItemStore &store) const
{
    QSet<QString> present;
    for (const auto &[record, content] : store.textsOfKind(ItemKind::PasswordEntry))
        present.insert(sameness(PasswordEntry::titleOf(record.name()),
                                PasswordEntry::fromContent(content).password));
    Outcome outcome;
    QList<ItemStore::NewText> texts;
    for (const Entry &entry : entries) {
        const QString key = sameness(entry.title, entry.password);
        if (present.contains(key)) {
            ++outcome.skipped;
            continue;
        }
        present.insert(key);
        texts.append({PasswordEntry::itemName(entry.title),
                      PasswordEntry{entry.password, entry.description.toText()}.toContent()});
    }
    outcome.stored = store.addTexts(texts);
    outcome.added = outcome.stored ? texts.size() : 0;
    return outcome;
}
