#include "PasswordImport.h"

#include "CsvFormat.h"
#include "ItemStore.h"
#include "KeyedHash.h"
#include "MemoryWipe.h"
#include "PasswordEntry.h"

#include <QFile>
#include <QSet>
#include <QTextCodec>
#include <QUrl>
#include <algorithm>
#include <functional>

const qint64 PasswordImport::maxFileSize = 50 * 1024 * 1024;
const int PasswordImport::maxEntries = 100000;

namespace {
const QByteArray byteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

QString partOf(const QStringList &fields, int index)
{
    return index >= 0 && index < fields.size() ? fields[index] : QString();
}

// The key by which two entries count as the same: their title and password under a hash
// keyed for this run only, so that the set of them holds no password and tells nothing once
// the run is over.
QByteArray samenessOf(const KeyedHash &keyedHash, const QString &title, const QString &password)
{
    return keyedHash.of({title, password});
}

// The hashes of the entries already in the store. Only their passwords are read, and zeroed.
QSet<QByteArray> entriesIn(const ItemStore &store, const KeyedHash &keyedHash)
{
    QSet<QByteArray> present;
    QList<ItemStore::EntryPassword> stored = store.entryPasswords();
    for (ItemStore::EntryPassword &entry : stored) {
        present.insert(
            samenessOf(keyedHash, PasswordEntry::titleOf(entry.record.name()), entry.password));
        MemoryWipe::wipe(entry.password);
    }
    return present;
}

// Whether the bytes are well-formed UTF-8: no overlong form, no surrogate, nothing past
// U+10FFFF, no sequence cut short. It reads in place, so a whole file is checked without a copy.
bool isUtf8(const char *bytes, int size)
{
    const auto *byte = reinterpret_cast<const uchar *>(bytes);
    for (int i = 0; i < size;) {
        const uchar lead = byte[i];
        int length = 1;
        uchar low = 0x80;
        uchar high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : low;
            high = lead == 0xED ? 0x9F : high;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : low;
            high = lead == 0xF4 ? 0x8F : high;
        } else if (lead >= 0x80) {
            return false;
        }
        if (size - i < length || (length > 1 && (byte[i + 1] < low || byte[i + 1] > high)))
            return false;
        for (int k = 2; k < length; ++k) {
            if (byte[i + k] < 0x80 || byte[i + k] > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

// Whether the runs of non-ASCII bytes that are not UTF-8 outnumber those that are.
bool mostlyNotUtf8(const QByteArray &bytes)
{
    int utf8 = 0;
    int other = 0;
    for (int i = 0; i < bytes.size();) {
        if (uchar(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        int end = i;
        while (end < bytes.size() && uchar(bytes[end]) >= 0x80)
            ++end;
        ++(isUtf8(bytes.constData() + i, end - i) ? utf8 : other);
        i = end;
    }
    return other > utf8;
}

QTextCodec *gb18030()
{
    static QTextCodec *const codec = QTextCodec::codecForName("GB18030");
    return codec;
}

// GB18030 is decoded a piece at a time, so that the text of a whole file is never held beside
// its bytes.
constexpr int gb18030PieceSize = 64 * 1024;

// Hands take the text of each piece of the bytes decoded as GB18030, in order, and wipes it
// after. False when take stops, or the bytes are not GB18030 to their end.
bool decodeGb18030InPieces(const QByteArray &bytes,
                           const std::function<bool(const QString &)> &take)
{
    QTextDecoder decoder(gb18030());
    for (int at = 0; at < bytes.size(); at += gb18030PieceSize) {
        QString piece = decoder.toUnicode(bytes.constData() + at,
                                          std::min(gb18030PieceSize, bytes.size() - at));
        const bool going = take(piece);
        MemoryWipe::wipe(piece);
        if (!going)
            return false;
    }
    return !decoder.hasFailure() && !decoder.needsMoreData();
}

// Qt's GB18030 decoder does not count what it cannot decode: it puts U+FFFD in its place, which
// a real GB18030 file holds only in a four-byte form no spreadsheet writes.
bool decodesAsGb18030(const QByteArray &bytes)
{
    return decodeGb18030InPieces(
        bytes, [](const QString &piece) { return !piece.contains(QChar::ReplacementCharacter); });
}

// The UTF-8 of bytes that decode as GB18030, in a buffer reserved whole before: one that grew
// would leave copies of the text behind, unwiped. A character of n bytes in GB18030 takes at
// most 3n/2 in UTF-8.
QByteArray utf8OfGb18030(const QByteArray &bytes)
{
    QByteArray utf8;
    utf8.reserve(bytes.size() / 2 * 3 + 2);
    decodeGb18030InPieces(bytes, [&utf8](const QString &piece) {
        QByteArray pieceUtf8 = piece.toUtf8();
        utf8 += pieceUtf8;
        MemoryWipe::wipe(pieceUtf8);
        return true;
    });
    return utf8;
}

// The bytes after a UTF-8 byte order mark, without a copy.
QByteArray withoutByteOrderMark(const QByteArray &bytes)
{
    return bytes.startsWith(byteOrderMark)
               ? QByteArray::fromRawData(bytes.constData() + byteOrderMark.size(),
                                         bytes.size() - byteOrderMark.size())
               : bytes;
}

QString reasonFor(CsvTable::TextFault fault)
{
    return fault == CsvTable::NulByte ? QStringLiteral("含有空字符")
                                      : QStringLiteral("含有不是 UTF-8 的字节");
}
} // namespace

PasswordImport::~PasswordImport()
{
    wipe();
}

// A description may hold secrets too: a two-step key, notes.
void PasswordImport::wipe()
{
    for (Entry &entry : entries) {
        MemoryWipe::wipe(entry.password);
        for (QString *part :
             {&entry.description.username, &entry.description.url, &entry.description.group,
              &entry.description.totp, &entry.description.notes})
            MemoryWipe::wipe(*part);
    }
    entries.clear();
}

bool PasswordImport::readFile(const QString &path, const CsvTable::Progress &progress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法读取文件。");
        return false;
    }
    // The size is checked on what is read as well: a file may say less of itself than it holds.
    QByteArray bytes = file.size() > maxFileSize ? QByteArray() : file.read(maxFileSize + 1);
    if (file.size() > maxFileSize || bytes.size() > maxFileSize) {
        MemoryWipe::wipe(bytes);
        error = QStringLiteral("文件超过 50 MB，无法导入。");
        return false;
    }
    return readAndWipe(bytes, progress);
}

bool PasswordImport::isGb18030(const QByteArray &bytes)
{
    return !isUtf8(bytes.constData(), bytes.size()) && mostlyNotUtf8(bytes) &&
           decodesAsGb18030(bytes);
}

// Spreadsheets here save CSV in GB18030 unless told otherwise.
QString PasswordImport::decoded(const QByteArray &bytes)
{
    if (isGb18030(bytes))
        return gb18030()->toUnicode(bytes);
    // With its length: Qt's QByteArray overload would stop at a NUL byte, which the reading
    // passes over to the lines after it.
    const QByteArray utf8 = withoutByteOrderMark(bytes);
    return QString::fromUtf8(utf8.constData(), utf8.size());
}

bool PasswordImport::readBytes(const QByteArray &bytes, const CsvTable::Progress &progress)
{
    readAsGb18030 = isGb18030(bytes);
    if (!readAsGb18030)
        return readUtf8(withoutByteOrderMark(bytes), progress);
    QByteArray utf8 = utf8OfGb18030(bytes);
    return readUtf8AndWipe(utf8, progress);
}

// A GB18030 file's bytes go as soon as they are decoded: they are not held beside the entries
// read from them.
bool PasswordImport::readAndWipe(QByteArray &bytes, const CsvTable::Progress &progress)
{
    readAsGb18030 = isGb18030(bytes);
    if (!readAsGb18030)
        return readUtf8AndWipe(bytes, progress);
    QByteArray utf8 = utf8OfGb18030(bytes);
    MemoryWipe::wipe(bytes);
    return readUtf8AndWipe(utf8, progress);
}

bool PasswordImport::readUtf8AndWipe(QByteArray &utf8, const CsvTable::Progress &progress)
{
    const bool read = readUtf8(withoutByteOrderMark(utf8), progress);
    MemoryWipe::wipe(utf8);
    return read;
}

bool PasswordImport::readUtf8(const QByteArray &utf8, const CsvTable::Progress &progress)
{
    CsvTable table;
    const bool read = table.read(
        utf8,
        [this](const CsvTable::Record &record) {
            if (m_header.isEmpty())
                return takeHeader(record.fields);
            if (entries.size() + unreadable.size() >= maxEntries) {
                error = QStringLiteral("文件超过 %1 条密码，无法导入。").arg(maxEntries);
                return false;
            }
            takeRecord(record);
            return true;
        },
        progress);
    if (read && m_header.isEmpty())
        takeHeader({});
    if (!read || !error.isEmpty()) {
        explainStop(table);
        wipe();
        unreadable.clear();
        return false;
    }
    if (table.unclosedQuoteLine > 0)
        unreadable.append({table.unclosedQuoteLine, QStringLiteral("引号没有结束")});
    return true;
}

void PasswordImport::explainStop(const CsvTable &table)
{
    if (!error.isEmpty())
        return;
    const QString line = QString::number(table.stopLine);
    if (table.stop == CsvTable::FieldTooLong)
        error = QStringLiteral("第 %1 行有一项超过 %2 KB，无法导入。")
                    .arg(line)
                    .arg(CsvTable::maxFieldBytes / 1024);
    else if (table.stop == CsvTable::TooManyFields)
        error = QStringLiteral("第 %1 行超过 %2 列，无法导入。").arg(line).arg(CsvTable::maxFields);
    else if (table.stop == CsvTable::ParserFailed)
        error = QStringLiteral("无法读取文件。");
}

bool PasswordImport::takeHeader(const QStringList &header)
{
    const CsvFormat *format = CsvFormat::recognise(header);
    if (!format) {
        error = QStringLiteral("无法识别的文件格式。第一行应当含有以下某一组列名：\n") +
                CsvFormat::expectedColumns();
        return false;
    }
    formatName = format->name;
    m_header = header;
    m_parts = format->partIndexes(header);
    return true;
}

void PasswordImport::takeRecord(const CsvTable::Record &record)
{
    if (record.fault != CsvTable::NoFault) {
        unreadable.append({record.line, reasonFor(record.fault)});
        return;
    }
    if (record.fields.size() < m_header.size()) {
        unreadable.append({record.line, QStringLiteral("列数不足")});
        return;
    }
    const auto part = [&](CsvFormat::Part which) { return partOf(record.fields, m_parts[which]); };
    Entry entry;
    entry.line = record.line;
    entry.title = titleFor(part(CsvFormat::Title), part(CsvFormat::Url));
    entry.password = part(CsvFormat::Password);
    entry.description = {part(CsvFormat::Username), part(CsvFormat::Url), part(CsvFormat::Group),
                         part(CsvFormat::Totp), part(CsvFormat::Notes)};
    entries.append(std::move(entry));
}

QString PasswordImport::titleFor(const QString &name, const QString &url)
{
    if (!name.trimmed().isEmpty())
        return name;
    const QString host = QUrl::fromUserInput(url.trimmed()).host();
    return host.isEmpty() ? QStringLiteral("未命名") : host;
}

PasswordImport::Outcome PasswordImport::storeInto(ItemStore &store,
                                                  const CsvTable::Progress &progress) const
{
    const KeyedHash keyedHash;
    QSet<QByteArray> present = entriesIn(store, keyedHash);
    Outcome outcome;
    QList<ItemStore::NewText> texts;
    for (const Entry &entry : entries) {
        const QByteArray key = samenessOf(keyedHash, entry.title, entry.password);
        if (present.contains(key)) {
            ++outcome.skipped;
            continue;
        }
        present.insert(key);
        PasswordEntry content{entry.password, entry.description.toText()};
        texts.append({PasswordEntry::itemName(entry.title), content.toContent()});
        MemoryWipe::wipe(content.description);
    }
    outcome.stored = store.addTexts(texts, progress);
    outcome.added = outcome.stored ? texts.size() : 0;
    for (ItemStore::NewText &text : texts)
        MemoryWipe::wipe(text.content);
    return outcome;
}
