// Reading other safes' and browsers' CSV exports into password entries, storing them in one
// transaction, and exporting an archive's entries for the importer to read back.

#include "ArchiveFormat.h"
#include "CsvTable.h"
#include "ItemStore.h"
#include "PasswordEntry.h"
#include "PasswordExport.h"
#include "PasswordImport.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StorageFolders.h"
#include "TestFolders.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextCodec>

namespace {
// Used to create the archive, to open each ItemStore and to run SQL on it, so the three always
// have to agree.
const QString archiveKey = QStringLiteral("Im9pQ");

// IMPORT_SAMPLES has to be defined by the build as a string literal, since it is joined to "/" at
// compile time.
QString sample(const QString &name)
{
    return QStringLiteral(IMPORT_SAMPLES "/") + name;
}

// The result of readFile() is dropped, so a sample that cannot be read shows only in the error or
// the entries of the returned object.
PasswordImport imported(const QString &file)
{
    PasswordImport import;
    import.readFile(sample(file));
    return import;
}

// Each entry as "title | password | description".
QStringList entriesOf(const ItemStore &store)
{
    QStringList entries;
    // Each item is decoded as a password entry whatever its type, so a text item gets a line too;
    // the export test has to take that line off again.
    for (const ItemRecord &record : store.items()) {
        const PasswordEntry entry = PasswordEntry::fromContent(store.text(record.itemId()));
        entries << PasswordEntry::titleOf(record.name()) + " | " + entry.password + " | " +
                       entry.description;
    }
    return entries;
}

// Gives the same form as the overload for a store, so that what was read and what was stored can
// be compared directly.
QStringList entriesOf(const PasswordImport &import)
{
    QStringList entries;
    for (const PasswordImport::Entry &entry : import.entries)
        entries << entry.title + " | " + entry.password + " | " + entry.description.toText();
    return entries;
}

// The file is closed when the function returns, which flushes the bytes before a test reads them
// back.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Each row becomes "line: reason", such as "3: 含有空字符", so one comparison checks both.
QStringList unreadableOf(const PasswordImport &import)
{
    QStringList rows;
    for (const PasswordImport::Unreadable &row : import.unreadable)
        rows << QString::number(row.line) + ": " + row.reason;
    return rows;
}

const QByteArray chromeHeader = "name,url,username,password\n";

void runSql(const QString &archive, const QString &sql)
{
    SqliteDatabase database;
    QVERIFY(database.open(archive, archiveKey));
    // Declared after the database it is given a pointer to, and so destroyed before it.
    SqliteWrapper wrapper(&database);
    QVERIFY(wrapper.execute(sql));
}
} // namespace

// The tests follow an entry's way: readFile() or readBytes() fills entries, unreadable and error,
// storeInto() puts the entries into an ItemStore, and PasswordExport::write() turns them back into
// a file to read again. The entriesOf() overloads bring both ends into one text form. Some tests
// depend on exact line numbers and entry counts in the sample files, so changing a sample means
// checking each test that names it.
class TestPasswordImport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void readsEachFormat_data();
    void readsEachFormat();
    void listsUnreadableRowsByLine();
    void everyKindOfLineBreakCounts_data();
    void everyKindOfLineBreakCounts();
    void namesTheExpectedColumnsOfAnUnknownHeader();
    void refusesAFileOver50MiB();
    void badBytesMakeOnlyTheirLinesUnreadable_data();
    void badBytesMakeOnlyTheirLinesUnreadable();
    void gb18030IsDecodedWholeAcrossPieces_data();
    void gb18030IsDecodedWholeAcrossPieces();
    void boundsRefuseWithAMessageBeforeReadingOn_data();
    void boundsRefuseWithAMessageBeforeReadingOn();
    void progressStopsTheReadingOfALongLine();
    void progressStopsTheStoring();
    void skipsTheSecondOfTwoIdenticalRows();
    void storesEntriesAsTheEditorDoes();
    void skipsEntriesAlreadyThere();
    void refusedTransactionLeavesTheArchiveAsItWas();
    void exportIsReadBackAsTheSameEntries();

private:
    QString archive;
};

// Runs before each test and each data row, so every one starts with an archive that has no entries
// yet.
void TestPasswordImport::init()
{
    TestFolders::resetVaultAndTemp();
    QVERIFY(QDir().mkpath(StorageFolders::vaultFolder()));
    QVERIFY(QDir().mkpath(StorageFolders::exportRoot()));
    archive = StorageFolders::vaultFile(QStringLiteral("import.dat"));
    QVERIFY(ArchiveFormat::create(archive, archiveKey, QStringLiteral("导入"),
                                  QStringLiteral("password")));
}

// Entries are given in the form of entriesOf(). The description has one labelled line for each
// filled column, in the order account, URL, group, two-step key and note, and an empty column
// leaves no line.
void TestPasswordImport::readsEachFormat_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("Bitwarden: quotes, commas and a line break inside; no name, no password")
        << "bitwarden.csv"
        << "Bitwarden"
        << QStringList{"Mail, work | p,a\"ss | 账号：alice@example.com\n"
                       "网址：https://mail.example.com/login\n分组：工作\n"
                       "两步验证密钥：JBSWY3DPEHPK3PXP\n备注：first line\nsecond \"quoted\" line",
                       "www.example.org |  | 账号：bob\n网址：https://www.example.org/"};
    // The second entry has neither a name nor a URL to take a title from, so it is called 未命名 and
    // is still kept.
    QTest::newRow("KeePassXC: CRLF lines, CJK text, neither name nor URL")
        << "keepassxc.csv"
        << "KeePassXC"
        << QStringList{"银行 | s3cr,et | 账号：张三\n网址：https://bank.example.cn\n"
                       "分组：Root/网站\n两步验证密钥：otpauth://totp/x?secret=ABC\n"
                       "备注：备注 with \"quotes\"",
                       "未命名 |  | 账号：carol\n分组：Root"};
    QTest::newRow("1Password") << "1password.csv"
                               << "1Password"
                               << QStringList{"GitHub | gh\"pass | 账号：dave\n"
                                              "网址：https://github.com\n"
                                              "两步验证密钥：otpauth://totp/gh?secret=XYZ\n"
                                              "备注：two\nlines"};
    // The second row has no password and is an entry all the same, not an unreadable row.
    QTest::newRow("LastPass") << "lastpass.csv"
                              << "LastPass"
                              << QStringList{"Shop | sh,op | 账号：erin\n"
                                             "网址：https://shop.example.com\n分组：Shopping\n"
                                             "备注：a note",
                                             "Secure Note |  | 网址：http://sn"};
    QTest::newRow("Chrome") << "chrome.csv"
                            << "Chrome/Edge"
                            << QStringList{"example.com | fr\"ank | 账号：frank\n"
                                           "网址：https://example.com/",
                                           "accounts.example.net | g | 账号：grace\n"
                                           "网址：https://accounts.example.net/signin\n"
                                           "备注：line1\nline2"};
    QTest::newRow("Firefox: the title from the URL")
        << "firefox.csv"
        << "Firefox"
        << QStringList{"login.example.edu | h,e \"i\" | 账号：heidi\n"
                       "网址：https://login.example.edu"};
    QTest::newRow("UTF-8 with a byte order mark")
        << "chrome-bom.csv"
        << "Chrome/Edge" << QStringList{"微信 | 密码一 | 账号：李四\n网址：https://wx.qq.com"};
    QTest::newRow("GB18030") << "chrome-gb18030.csv"
                             << "Chrome/Edge"
                             << QStringList{
                                    "淘宝 | 口令二 | 账号：王五\n网址：https://www.taobao.com"};
}

void TestPasswordImport::readsEachFormat()
{
    QFETCH(QString, file);
    QFETCH(QString, format);
    QFETCH(QStringList, entries);
    const PasswordImport import = imported(file);
    // Checked first so that a failed read shows its own message instead of a difference in the
    // entries. QString compares null and empty as equal.
    QCOMPARE(import.error, QString());
    QCOMPARE(import.formatName, format);
    QCOMPARE(entriesOf(import), entries);
    QVERIFY(import.unreadable.isEmpty());
}

// A row with too few columns goes alone; a quote that never closes takes the rest of the file.
void TestPasswordImport::listsUnreadableRowsByLine()
{
    const PasswordImport import = imported(QStringLiteral("unreadable.csv"));
    QCOMPARE(entriesOf(import), (QStringList{"ok1 | p1 | 账号：u1\n网址：https://a.example",
                                             "ok2 | p2 | 账号：u2\n网址：https://c.example"}));
    QCOMPARE(import.entries[1].line, 4);
    QCOMPARE(import.unreadable.size(), 2);
    QCOMPARE(import.unreadable[0].line, 3);
    QCOMPARE(import.unreadable[0].reason, QStringLiteral("列数不足"));
    QCOMPARE(import.unreadable[1].line, 5);
    QCOMPARE(import.unreadable[1].reason, QStringLiteral("引号没有结束"));
    // A record spanning lines moves the next one's line on.
    QCOMPARE(imported(QStringLiteral("bitwarden.csv")).entries[1].line, 4);
}

void TestPasswordImport::everyKindOfLineBreakCounts_data()
{
    QTest::addColumn<QByteArray>("lineBreak");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("CR alone") << QByteArray("\r");
}

// A blank line is skipped but counted.
void TestPasswordImport::everyKindOfLineBreakCounts()
{
    QFETCH(QByteArray, lineBreak);
    PasswordImport import;
    QVERIFY(import.readBytes(QByteArray("name,url,username,password") + lineBreak + "a,u,n,p" +
                             lineBreak + lineBreak + "b,u,n,p" + lineBreak));
    QCOMPARE(import.entries.size(), 2);
    QCOMPARE(import.entries[0].line, 2);
    QCOMPARE(import.entries[1].line, 4);
}

void TestPasswordImport::namesTheExpectedColumnsOfAnUnknownHeader()
{
    PasswordImport import;
    QVERIFY(!import.readFile(sample(QStringLiteral("unknown.csv"))));
    QVERIFY(import.error.startsWith(QStringLiteral("无法识别的文件格式")));
    // The names come from the headers of different formats, so the message has to cover more than
    // one. The search is case-sensitive, which means the column names must appear in lower case.
    for (const char *column : {"login_password", "httprealm", "grouping", "title"})
        QVERIFY2(import.error.contains(QLatin1String(column)), column);
    QVERIFY(import.entries.isEmpty());
}

void TestPasswordImport::refusesAFileOver50MiB()
{
    const QString path = StorageFolders::exportRoot() + QStringLiteral("/large.csv");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("name,url,username,password\n");
    // One byte over the limit. Growing the file with resize() gives it the size without the test
    // having to write 50 MiB.
    QVERIFY(file.resize(PasswordImport::maxFileSize + 1));
    file.close();
    PasswordImport import;
    QVERIFY(!import.readFile(path));
    QCOMPARE(import.error, QStringLiteral("文件超过 50 MB，无法导入。"));
}

void TestPasswordImport::badBytesMakeOnlyTheirLinesUnreadable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("passwords");
    QTest::addColumn<QStringList>("unreadable");
    QTest::addColumn<bool>("gb18030");

    // Read as raw bytes because the sample holds a NUL and bytes that are not valid UTF-8, which
    // decoding to text would change.
    QFile badBytes(sample(QStringLiteral("chrome-bad-bytes.csv")));
    QVERIFY(badBytes.open(QIODevice::ReadOnly));
    // The Latin-1 "és" is a GB18030 character, and so is every other line: only the share of
    // non-ASCII runs that are UTF-8 keeps the file UTF-8.
    QTest::newRow("UTF-8 with one Latin-1 byte and one NUL")
        << badBytes.readAll() << QStringList{"Zürich-2024", "密码Ab1", "é-ok"}
        << QStringList{"3: 含有不是 UTF-8 的字节", "5: 含有空字符"} << false;
    // The first bad line is what rules GB18030 out: after \xe9 comes the line break, which cannot
    // be the second byte of a character. In the third line \xef followed by "v" could be one.
    QTest::newRow("Latin-1 that is no GB18030 either")
        << chromeHeader + "a,u,n,caf\xe9\n" + "b,u,n,plain\n" + "c,u,n,na\xefve,\n"
        << QStringList{"plain"}
        << QStringList{"2: 含有不是 UTF-8 的字节", "4: 含有不是 UTF-8 的字节"} << false;
    // \xe5\xaf are the first two of the three bytes of 密, which the next line has in full. The
    // decoder must not reach past the field's end for the missing byte.
    QTest::newRow("a sequence cut short at the end of a field")
        << chromeHeader + "a,u,n,\xe5\xaf\n" + "b,u,n,\xe5\xaf\x86\n"
        << QStringList{"密"} << QStringList{"2: 含有不是 UTF-8 的字节"} << false;
    // QByteArrayLiteral takes its length from the literal; built from a plain char pointer, the
    // array would end at the NUL and lose the "b" and the line break.
    QTest::newRow("GB18030 with a NUL")
        << chromeHeader + "\xcc\xd4\xb1\xa6,u,n,\xbf\xda\xc1\xee\n" +
               QByteArrayLiteral("x,u,n,a\0b\n")
        << QStringList{"口令"} << QStringList{"3: 含有空字符"} << true;
}

// One byte that is not UTF-8 leaves every other line's password exactly as it was written.
void TestPasswordImport::badBytesMakeOnlyTheirLinesUnreadable()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, passwords);
    QFETCH(QStringList, unreadable);
    QFETCH(bool, gb18030);
    PasswordImport import;
    // Unreadable lines do not make the read fail; they are only listed.
    QVERIFY(import.readBytes(bytes));
    QStringList read;
    for (const PasswordImport::Entry &entry : import.entries)
        read << entry.password;
    QCOMPARE(read, passwords);
    QCOMPARE(unreadableOf(import), unreadable);
    QCOMPARE(import.readAsGb18030, gb18030);
}

void TestPasswordImport::gb18030IsDecodedWholeAcrossPieces_data()
{
    QTest::addColumn<int>("shift");
    QTest::addColumn<bool>("fromFile");
    // A character is at most four bytes wide, so shifts of 0 to 3 bytes move it through each
    // offset it can have against a fixed boundary. Each shift is tried from memory and from a
    // file.
    for (int shift = 0; shift < 4; ++shift) {
        QTest::addRow("bytes shifted by %d", shift) << shift << false;
        QTest::addRow("file shifted by %d", shift) << shift << true;
    }
}

// Hundreds of KiB of two- and four-byte characters, shifted so that the file's pieces end within
// characters of each width: every password is read exactly.
void TestPasswordImport::gb18030IsDecodedWholeAcrossPieces()
{
    QFETCH(int, shift);
    QFETCH(bool, fromFile);
    QTextCodec *gb18030 = QTextCodec::codecForName("GB18030");
    QStringList written;
    // The header ends with a line break, so the added x characters go in front of the first
    // record's title and leave its password as listed in written.
    QString text = QString::fromLatin1(chromeHeader) + QString(shift, QLatin1Char('x'));
    for (int i = 0; i < 20000; ++i) {
        // In GB18030 the Chinese characters and ü take two bytes each and the emoji four. The
        // number makes each password different, so one lost or swapped entry is noticed.
        written << QStringLiteral("密码ü%1😀").arg(i);
        text += QStringLiteral("站点,u,n,") + written.last() + QLatin1Char('\n');
    }
    const QByteArray bytes = gb18030->fromUnicode(text);
    // The text comes to about 489,000 bytes. Much shorter, it might be read in one piece, and the
    // test would pass without crossing a boundary.
    QVERIFY(bytes.size() > 256 * 1024);

    const QString path = StorageFolders::exportRoot() + QStringLiteral("/gb18030.csv");
    writeFile(path, bytes);

    PasswordImport import;
    QVERIFY(fromFile ? import.readFile(path) : import.readBytes(bytes));

    QVERIFY(import.readAsGb18030);
    QStringList read;
    for (const PasswordImport::Entry &entry : import.entries)
        read << entry.password;
    QCOMPARE(read, written);
}

void TestPasswordImport::boundsRefuseWithAMessageBeforeReadingOn_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    const QByteArray row = "a,u,n,p\n";
    const QByteArray rowStart = "a,u,n,";
    const int field = CsvTable::maxFieldBytes;
    // Four fields and maxFields - 4 more make exactly the greatest number allowed. The columns the
    // header does not name are accepted.
    const QByteArray fullRow = "a,u,n,p" + QByteArray(",x").repeated(CsvTable::maxFields - 4);
    // The rows are all identical, yet each counts: reading keeps duplicates, and only storeInto()
    // skips them.
    QTest::newRow("100,000 entries")
        << chromeHeader + row.repeated(PasswordImport::maxEntries) << QString();
    QTest::newRow("100,001 entries") << chromeHeader + row.repeated(PasswordImport::maxEntries + 1)
                                     << QStringLiteral("文件超过 100000 条密码，无法导入。");
    QTest::newRow("two million entries") << chromeHeader + row.repeated(2000000)
                                         << QStringLiteral("文件超过 100000 条密码，无法导入。");
    QTest::newRow("a field of 64 KiB") << chromeHeader + rowStart + QByteArray(field, 'x') + "\n"
                                       << QString();
    // Each limit is tried at its last allowed value and one past it, so a bound that is off by one
    // fails one row of the pair.
    QTest::newRow("a field of 64 KiB and a byte")
        << chromeHeader + rowStart + QByteArray(field + 1, 'x') + "\n"
        << QStringLiteral("第 2 行有一项超过 64 KB，无法导入。");
    QTest::newRow("a quoted field of 16 MiB")
        << chromeHeader + row + rowStart + '"' + QByteArray(16 << 20, 'x') + "\"\n" + row
        << QStringLiteral("第 3 行有一项超过 64 KB，无法导入。");
    QTest::newRow("64 fields") << chromeHeader + fullRow + "\n" << QString();
    QTest::newRow("65 fields") << chromeHeader + fullRow + ",x\n"
                               << QStringLiteral("第 2 行超过 64 列，无法导入。");
    QTest::newRow("a line of millions of fields")
        << chromeHeader + fullRow + QByteArray(",x").repeated(4000000) + "\n"
        << QStringLiteral("第 2 行超过 64 列，无法导入。");
}

// A refusal comes from the bound, before the rest of a large file is read: the reading of a
// file over 4 MiB is told to have gone through at most a quarter of it.
void TestPasswordImport::boundsRefuseWithAMessageBeforeReadingOn()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const int largeFile = 4 << 20;
    const QString path = StorageFolders::exportRoot() + QStringLiteral("/bounds.csv");
    writeFile(path, bytes);
    qint64 lastDone = 0;
    PasswordImport import;
    // Returning true lets the reading go on; the last position told shows how far it got.
    const bool read = import.readFile(path, [&](qint64 done, qint64) {
        lastDone = done;
        return true;
    });
    QCOMPARE(import.error, error);
    // The result and the message have to agree: a read succeeds exactly when there is no error.
    QCOMPARE(read, error.isEmpty());
    if (read)
        return;
    QVERIFY(import.entries.isEmpty());
    // For two million entries the file has 16,000,027 bytes, so reading may go to about 4,000,000.
    // The entry that breaks the limit ends at byte 800,035, well before that.
    if (bytes.size() > largeFile)
        QVERIFY2(lastDone <= bytes.size() / 4, qPrintable(QString::number(lastDone)));
}

// A file of one long record is reported on every 64 KiB, so that a cancel acts at once.
void TestPasswordImport::progressStopsTheReadingOfALongLine()
{
    QByteArray header = "name,url,username,password";
    QByteArray record = "a,u,n,p";
    // Adds fields up to maxFields, each exactly maxFieldBytes long with its comma. That gives 60
    // times 64 KiB in one record, the longest kind of line that stays within both limits.
    for (int i = 4; i < CsvTable::maxFields; ++i) {
        header += ",c" + QByteArray::number(i);
        record += ',' + QByteArray(CsvTable::maxFieldBytes - 1, 'x');
    }
    const QByteArray bytes = header + '\n' + record + '\n';
    int calls = 0;
    PasswordImport whole;
    // Counts the call and always returns true, so this first read runs to its end.
    QVERIFY(whole.readBytes(bytes, [&](qint64, qint64) { return ++calls > 0; }));
    QCOMPARE(whole.entries.size(), 1);
    // The bytes make 60 full steps of 64 KiB, so at least 59 calls are expected; the one less
    // leaves room for how the last step is reported.
    QVERIFY2(calls >= bytes.size() / CsvTable::maxFieldBytes - 1,
             qPrintable(QString::number(calls)));

    qint64 stoppedAt = 0;
    PasswordImport stopped;
    QVERIFY(!stopped.readBytes(bytes, [&](qint64 done, qint64) {
        stoppedAt = done;
        return false;
    }));
    // A cancelled read returns false like a refused one but leaves the error empty, which is how a
    // caller can tell them apart.
    QCOMPARE(stopped.error, QString());
    QVERIFY(stopped.entries.isEmpty());
    // Stopping at the first call has to come within the first 128 KiB, long before the record
    // ends.
    QVERIFY(stoppedAt < 2 * CsvTable::maxFieldBytes);
}

void TestPasswordImport::progressStopsTheStoring()
{
    ItemStore store(archive, archiveKey);
    QVERIFY(store.addText(PasswordEntry{"x", ""}.toContent(), "mine.pass", QString()));
    const QStringList before = entriesOf(store);
    QList<qint64> told;
    const PasswordImport::Outcome outcome =
        imported(QStringLiteral("bitwarden.csv")).storeInto(store, [&](qint64 done, qint64 total) {
            told << done << total;
            return false;
        });
    QVERIFY(!outcome.stored);
    // The sample has two entries, and the single pair 1 and 2 shows that no further call came
    // after the first returned false.
    QCOMPARE(told, (QList<qint64>{1, 2}));
    // The archive has to hold "mine" and nothing else, however far the storing had got when it was
    // stopped.
    QCOMPARE(entriesOf(store), before);
}

void TestPasswordImport::skipsTheSecondOfTwoIdenticalRows()
{
    ItemStore store(archive, archiveKey);
    PasswordImport import;
    // The second row differs from the first in URL and account but has the same title and
    // password, and that is enough to be a duplicate. The third has another password and is kept.
    QVERIFY(import.readBytes(chromeHeader + "a,u,n,p\n" + "a,u2,n2,p\n" + "a,u,n,q\n"));
    const PasswordImport::Outcome outcome = import.storeInto(store);
    QVERIFY(outcome.stored);
    QCOMPARE(outcome.added, 2);
    QCOMPARE(outcome.skipped, 1);
    // The first of the duplicates is the one stored: the description shows u and n, not u2 and n2.
    QCOMPARE(entriesOf(store),
             (QStringList{"a | p | 账号：n\n网址：u", "a | q | 账号：n\n网址：u"}));
}

void TestPasswordImport::storesEntriesAsTheEditorDoes()
{
    ItemStore store(archive, archiveKey);
    const PasswordImport import = imported(QStringLiteral("keepassxc.csv"));
    const PasswordImport::Outcome outcome = import.storeInto(store);
    QVERIFY(outcome.stored);
    QCOMPARE(outcome.added, 2);
    const QList<ItemRecord> records = store.items();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0].name(), QStringLiteral("银行.pass"));
    QCOMPARE(records[0].type(), ItemKind::PasswordEntry);
    // Builds the content in the way the application's own entries are built, so the stored text
    // has to match to the character, not only once it is decoded.
    const PasswordEntry expected{"s3cr,et", import.entries[0].description.toText()};
    QCOMPARE(store.text(records[0].itemId()), expected.toContent());
    QCOMPARE(entriesOf(store), entriesOf(import));
}

void TestPasswordImport::skipsEntriesAlreadyThere()
{
    ItemStore store(archive, archiveKey);
    // The description "mine" differs from the imported one, which shows that it does not count
    // when looking for an existing entry.
    QVERIFY(store.addText(PasswordEntry{"p1", "mine"}.toContent(), "ok1.pass", QString()));
    QVERIFY(store.addText(PasswordEntry{"other", ""}.toContent(), "ok2.pass", QString()));
    const PasswordImport::Outcome outcome =
        imported(QStringLiteral("unreadable.csv")).storeInto(store);
    QVERIFY(outcome.stored);
    // ok1 has the same title and password; ok2 only the same title.
    QCOMPARE(outcome.added, 1);
    QCOMPARE(outcome.skipped, 1);
    // Two entries from before and the imported ok2, which now stands beside the older ok2 with the
    // same title.
    QCOMPARE(store.items().size(), 3);
}

void TestPasswordImport::refusedTransactionLeavesTheArchiveAsItWas()
{
    ItemStore store(archive, archiveKey);
    QVERIFY(store.addText(PasswordEntry{"x", ""}.toContent(), "mine.pass", QString()));
    const QStringList before = entriesOf(store);
    // Closed before the trigger is added through a separate connection. The same object is used
    // again below, so it has to be usable after close().
    store.close();
    // Only the second entry of the sample is refused, by which time the first has had its turn.
    // SQLite's raise(abort) undoes just the failing statement, so an earlier insert stays unless
    // the whole transaction is rolled back.
    runSql(archive, "create trigger refuse before insert on ItemLists when new.ItemName = "
                    "'www.example.org.pass' begin select raise(abort, 'refused'); end");
    const PasswordImport::Outcome outcome =
        imported(QStringLiteral("bitwarden.csv")).storeInto(store);
    QVERIFY(!outcome.stored);
    // Nothing may be reported as added, although only one of the two entries was refused.
    QCOMPARE(outcome.added, 0);
    QCOMPARE(entriesOf(store), before);
}

void TestPasswordImport::exportIsReadBackAsTheSameEntries()
{
    ItemStore store(archive, archiveKey);
    for (const char *file :
         {"bitwarden.csv", "keepassxc.csv", "1password.csv", "lastpass.csv", "chrome-gb18030.csv"})
        QVERIFY(imported(QLatin1String(file)).storeInto(store).stored);
    // Typed in the editor: a description in no particular form.
    QVERIFY(store.addText(PasswordEntry{"typed", "门禁卡\n账号：写在后面"}.toContent(), "手写.pass",
                          QString()));
    // Added last on purpose, since removeLast() below relies on it being the final item.
    QVERIFY(store.addText("not a password", "note.txt", QString()));
    const QString path = StorageFolders::exportRoot() + QStringLiteral("/export.csv");

    // The samples give 2, 2, 1, 2 and 1 entries, and the typed one makes nine; the note is not a
    // password entry and is not counted.
    QCOMPARE(PasswordExport::write(store, path), 9);
    QCOMPARE(TestFolders::modeBits(path), 0600);
    PasswordImport import;
    QVERIFY(import.readFile(path));
    QCOMPARE(import.formatName, QStringLiteral("Bitwarden"));
    QStringList stored = entriesOf(store);
    // Drops the line for note.txt, which entriesOf() lists but the export leaves out.
    stored.removeLast();
    QCOMPARE(entriesOf(import), stored);
}

QTEST_GUILESS_MAIN(TestPasswordImport)
#include "tst_passwordimport.moc"
