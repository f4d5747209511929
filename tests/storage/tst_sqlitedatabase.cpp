/*
 * Checks that a database opened with a key is really encrypted, that the whole key counts, and
 * that SQLCipher's own shell and this code can read each other's files. Most tests write a small
 * table through createTable, reopen the file with some key or options, and read it back through
 * firstValue. Opening succeeds even with a wrong key, so such tests must run a query to see the
 * refusal. The remaining tests cover option strings, failed opens and the order of closing. Files
 * live in a temporary folder that is replaced before each test.
 */
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "TestFolders.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sqlite3.h>

namespace {
const QString kArchiveKey = QStringLiteral("Tx4hW");
// 4 digits and 60 more make 64, the 32 bytes of a raw key.
const QString kRawHex = QStringLiteral("00ff") + QString(60, QLatin1Char('a'));

// What SQLCipher takes as a raw key rather than as a text to derive one from.
QString rawKeyForm(const QString &hexDigits)
{
    return QStringLiteral("x'") + hexDigits + QLatin1Char('\'');
}

ArchiveKey rawKey()
{
    const QByteArray bytes = QByteArray::fromHex(kRawHex.toLatin1());
    return ArchiveKey::fromRaw(reinterpret_cast<const unsigned char *>(bytes.constData()),
                               std::size_t(bytes.size()));
}

QString withNul(const char *before, const char *after)
{
    // The NUL is added as a QChar because a QLatin1String made from a C string ends at its first
    // NUL.
    return QLatin1String(before) + QChar(0) + QLatin1String(after);
}

// Runs one query on an open database and returns the first column of its first row.
QVariant firstValue(SqliteDatabase &database, const QString &sql)
{
    // An invalid QVariant stands for both a failed statement and an empty result; tests with a
    // wrong key rely on that. The wrapper dies on return, so no statement stays alive on the
    // database.
    SqliteWrapper wrapper(&database);
    if (!wrapper.execute(sql) || !wrapper.next())
        return QVariant();
    return wrapper.value(0);
}

// Leaves a closed file holding table t with one row. QVERIFY returns from this helper only: a
// failure is recorded, but the calling test goes on.
void createTable(const QString &path, const ArchiveKey &key)
{
    SqliteDatabase database;
    QVERIFY(database.open(path, key));
    // Declared after the database, so it is destroyed first and its statement is released before
    // the connection goes.
    SqliteWrapper wrapper(&database);
    QVERIFY(wrapper.execute(QStringLiteral("create table t (a TEXT)")));
    QVERIFY(wrapper.execute(QStringLiteral("insert into t values ('written by us')")));
}
} // namespace

class TestSqliteDatabase : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void createsEncryptedFileWithLibraryDefaults_data();
    void createsEncryptedFileWithLibraryDefaults();
    void keyIsTakenWhole_data();
    void keyIsTakenWhole();
    void rawKeyIsUsedAsItIs();
    void plainHeaderIsTold();
    void shellReadsOurFile();
    void weReadShellFile();
    void wrongKeyFailsAtFirstStatement();
    void quoteInKeyCannotChangeStatement();
    void missingFolderFailsToOpen();
    void optionString_data();
    void optionString();
    void readOnlyOptionRefusesWrites();
    void closeWithLiveStatementReportsError();
    void reopenClosesFirst();

private:
    QString pathOf(const QString &name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSqliteDatabase::init()
{
    // Runs before each test function and each data row. Replacing the pointer deletes the former
    // folder, so rows may reuse a file name such as a.dat.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSqliteDatabase::createsEncryptedFileWithLibraryDefaults_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("default key") << kArchiveKey;
    QTest::newRow("single quotes") << QStringLiteral("it's'; PRAGMA key = 'x");
    QTest::newRow("backslash before quote") << QStringLiteral("a\\'b\\");
    QTest::newRow("double quotes") << QStringLiteral("say \"hi\"");
    QTest::newRow("CJK") << QStringLiteral("保险箱密钥");
    QTest::newRow("NUL inside") << withNul("Tx4", "hW");
    // Cut at the NUL this key would be empty, and an empty key gives a plain file.
    QTest::newRow("NUL first") << withNul("", "after");
    QTest::newRow("x'...' form") << rawKeyForm(kRawHex);
    // Each of these characters takes three bytes in UTF-8, so the key is 300000 bytes long.
    QTest::newRow("very long") << QString(100000, QChar(0x5bc6));
}

// A key that did not reach SQLCipher whole would leave the file in clear.
void TestSqliteDatabase::createsEncryptedFileWithLibraryDefaults()
{
    QFETCH(QString, key);
    const QString path = pathOf("a.dat");
    createTable(path, key);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(!bytes.startsWith("SQLite format 3"));
    QVERIFY(!SqliteDatabase::isPlainSqlite(path));
    // The file consists of whole pages, so its size is a multiple of the page size of 1024 that is
    // read back below.
    QCOMPARE(bytes.size() % 1024, 0);
    QVERIFY(!bytes.contains("written by us"));

    SqliteDatabase database;
    QVERIFY(database.open(path, key));
    // The settings are asked of a second connection that was given nothing but the key, so they
    // are the defaults in force.
    QCOMPARE(firstValue(database, "PRAGMA cipher_page_size").toInt(), 1024);
    QCOMPARE(firstValue(database, "PRAGMA kdf_iter").toInt(), 64000);
    QCOMPARE(firstValue(database, "select a from t").toString(), QStringLiteral("written by us"));
}

void TestSqliteDatabase::keyIsTakenWhole_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("tried");
    // The keys differ only in their last character, behind the NUL; a key cut there would be Tx4
    // in both cases.
    QTest::newRow("other text after NUL") << withNul("Tx4", "hW") << withNul("Tx4", "hX");
    QTest::newRow("cut at NUL") << withNul("Tx4", "hW") << QStringLiteral("Tx4");
    // Tries no key at all, which would open the file had the key been cut to nothing.
    QTest::newRow("nothing but what follows NUL") << withNul("", "after") << QString();
    // Both keys have 100000 characters and differ only in the last one.
    QTest::newRow("last of a long key")
        << QString(100000, QLatin1Char('k')) << QString(99999, QLatin1Char('k')) + 'j';
}

// Every byte of a key counts: another key sharing all but a tail opens nothing.
void TestSqliteDatabase::keyIsTakenWhole()
{
    QFETCH(QString, key);
    QFETCH(QString, tried);
    const QString path = pathOf("w.dat");
    createTable(path, key);

    SqliteDatabase database;
    // Opening does not prove the key: SQLCipher notices a wrong one only when it first reads a
    // page, so the query has to fail instead.
    QVERIFY(database.open(path, tried));
    QVERIFY(!firstValue(database, "select a from t").isValid());
    // The same object is opened again without close(); the failed attempt must not spoil the right
    // key.
    QVERIFY(database.open(path, key));
    QCOMPARE(firstValue(database, "select a from t").toString(), QStringLiteral("written by us"));
}

// A derived key goes to SQLCipher as x'<hex>', which it uses without a derivation of its own:
// SQLCipher's shell opens the file with that form, and not with the digits as a passphrase.
void TestSqliteDatabase::rawKeyIsUsedAsItIs()
{
    const QString path = pathOf("raw.dat");
    createTable(path, rawKey());
    QVERIFY(!SqliteDatabase::isPlainSqlite(path));

    const QString script = QStringLiteral("PRAGMA key = %1;\nselect a from t;\n");
    int exitCode = -1;
    const QString out = TestFolders::runSqlcipherShell(
        path, script.arg(TestFolders::quotedLiteral(rawKeyForm(kRawHex))), &exitCode);
    QCOMPARE(out.trimmed(), QStringLiteral("written by us"));
    QCOMPARE(exitCode, 0);
    // Given the digits without x'...', the shell derives a key from them as text, cannot read the
    // table and prints no row.
    QCOMPARE(TestFolders::runSqlcipherShell(path, script.arg(TestFolders::quotedLiteral(kRawHex)))
                 .trimmed(),
             QString());
    SqliteDatabase database;
    // Hex digits mean the same bytes in either case, so the upper-case form is the same raw key.
    QVERIFY(database.open(path, rawKeyForm(kRawHex.toUpper())));
    QCOMPARE(firstValue(database, "select a from t").toString(), QStringLiteral("written by us"));
}

void TestSqliteDatabase::plainHeaderIsTold()
{
    const QString plain = pathOf("plain.dat");
    // An empty key leaves the file unencrypted, with SQLite's usual header at its start.
    createTable(plain, ArchiveKey());
    QVERIFY(SqliteDatabase::isPlainSqlite(plain));
    const QString encrypted = pathOf("encrypted.dat");
    createTable(encrypted, kArchiveKey);
    QVERIFY(!SqliteDatabase::isPlainSqlite(encrypted));
    QVERIFY(!SqliteDatabase::isPlainSqlite(pathOf("missing.dat")));
    // These 13 characters are only the beginning of the 16-byte header, so a file this short is
    // not taken for a database.
    QVERIFY(TestFolders::writeFile(pathOf("short.dat"), "SQLite format"));
    QVERIFY(!SqliteDatabase::isPlainSqlite(pathOf("short.dat")));
}

void TestSqliteDatabase::shellReadsOurFile()
{
    const QString path = pathOf("ours.dat");
    createTable(path, kArchiveKey);
    int exitCode = -1;
    const QString out = TestFolders::runSqlcipherShell(
        path,
        "PRAGMA key = 'Tx4hW';\nPRAGMA cipher_page_size;\nPRAGMA kdf_iter;\nselect a from t;\n",
        &exitCode);
    QCOMPARE(exitCode, 0);
    // Setting the key adds no line here: the output is the two settings and the row.
    QCOMPARE(out.split('\n', Qt::SkipEmptyParts), QStringList({"1024", "64000", "written by us"}));
}

void TestSqliteDatabase::weReadShellFile()
{
    const QString path = pathOf("shell.dat");
    int exitCode = -1;
    TestFolders::runSqlcipherShell(
        path,
        "PRAGMA key = 'Tx4hW';\ncreate table s (b TEXT);\ninsert into s values ('from shell');\n",
        &exitCode);
    QCOMPARE(exitCode, 0);

    SqliteDatabase database;
    QVERIFY(database.open(path, kArchiveKey));
    QCOMPARE(firstValue(database, "select b from s").toString(), QStringLiteral("from shell"));
}

void TestSqliteDatabase::wrongKeyFailsAtFirstStatement()
{
    const QString path = pathOf("k.dat");
    createTable(path, kArchiveKey);

    SqliteDatabase database;
    QVERIFY(database.open(path, QStringLiteral("other")));
    QVERIFY(database.isOpen());
    SqliteWrapper wrapper(&database);
    // Compiling the select needs the schema from the file, so the wrong key already shows in
    // execute and not only in next().
    QVERIFY(!wrapper.execute(QStringLiteral("select a from t")));
    QCOMPARE(wrapper.lastError(), QStringLiteral("Unable to execute statement"));
}

void TestSqliteDatabase::quoteInKeyCannotChangeStatement()
{
    const QString key = QStringLiteral("it's'; PRAGMA key = 'x");
    const QString path = pathOf("q.dat");
    createTable(path, key);

    for (const QString &wrong : {QStringLiteral("it"), QStringLiteral("x"), kArchiveKey}) {
        SqliteDatabase database;
        QVERIFY(database.open(path, wrong));
        QVERIFY(!firstValue(database, "select a from t").isValid());
    }
    SqliteDatabase database;
    QVERIFY(database.open(path, key));
    QCOMPARE(firstValue(database, "select a from t").toString(), QStringLiteral("written by us"));

    // The whole text is the passphrase, exactly as the shell sees the quoted literal.
    const QString out = TestFolders::runSqlcipherShell(
        path, "PRAGMA key = " + TestFolders::quotedLiteral(key) + ";\nselect a from t;\n");
    QCOMPARE(out.trimmed(), QStringLiteral("written by us"));
}

void TestSqliteDatabase::missingFolderFailsToOpen()
{
    SqliteDatabase database;
    // Opening creates a missing file but not the folders above it.
    QVERIFY(!database.open(pathOf("missing/folder/x.dat"), kArchiveKey));
    QCOMPARE(database.lastError(), QStringLiteral("Error opening database"));
    QVERIFY(database.isOpenError());
    QVERIFY(!database.isOpen());
    QVERIFY(!database.handle());

    // A wrapper on a database that failed to open must answer each call with false or an empty
    // list, without using the null handle.
    SqliteWrapper wrapper(&database);
    QVERIFY(!wrapper.prepare(QStringLiteral("select 1")));
    QVERIFY(!wrapper.exec());
    QVERIFY(!wrapper.next());
    QVERIFY(!wrapper.beginTransaction());
    QVERIFY(!wrapper.commitTransaction());
    QVERIFY(!wrapper.rollbackTransaction());
    QVERIFY(wrapper.tables(true, true, true).isEmpty());
    QVERIFY(wrapper.isOpenError());
}

void TestSqliteDatabase::optionString_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<bool>("readOnly");

    // Without options the timeout is 5000 and the database is writable.
    QTest::newRow("none") << QString() << 5000 << false;
    QTest::newRow("spaces around equals")
        << "QSQLITE_BUSY_TIMEOUT = 250;QSQLITE_OPEN_READONLY" << 250 << true;
    QTest::newRow("letters keep default") << "QSQLITE_BUSY_TIMEOUT=abc" << 5000 << false;
    // The empty entry between the two semicolons is skipped, and the last valid value wins.
    QTest::newRow("later overrides")
        << "QSQLITE_BUSY_TIMEOUT=100;;QSQLITE_BUSY_TIMEOUT=300" << 300 << false;
    // A value that is no number is dropped and does not bring back the default: 100 stays, not
    // 5000.
    QTest::newRow("invalid later keeps earlier")
        << "QSQLITE_BUSY_TIMEOUT=100;QSQLITE_BUSY_TIMEOUT=x" << 100 << false;
    // The lower-case name is ignored while the entry after it still counts, giving 7 and a
    // writable database.
    QTest::newRow("case matters") << "qsqlite_open_readonly;QSQLITE_BUSY_TIMEOUT=7" << 7 << false;
    QTest::newRow("unknown ignored")
        << "QSQLITE_OPEN_URI;FOO=1;QSQLITE_ENABLE_SHARED_CACHE" << 5000 << false;
}

void TestSqliteDatabase::optionString()
{
    QFETCH(QString, options);
    QFETCH(int, timeout);
    QFETCH(bool, readOnly);
    const QString path = pathOf("o.dat");
    createTable(path, kArchiveKey);

    SqliteDatabase database;
    QVERIFY(database.open(path, kArchiveKey, options));
    QCOMPARE(database.busyTimeout(), timeout);
    QCOMPARE(database.isReadOnly(), readOnly);
    // Asks SQLite itself, so the flag must have reached the connection and not just the object's
    // own record.
    QCOMPARE(sqlite3_db_readonly(database.handle(), "main"), readOnly ? 1 : 0);
    database.close();
    // Shared cache is a setting of the whole process; switching it off here keeps a row from
    // influencing the tests that follow.
    sqlite3_enable_shared_cache(0);
}

void TestSqliteDatabase::readOnlyOptionRefusesWrites()
{
    const QString path = pathOf("r.dat");
    createTable(path, kArchiveKey);
    SqliteDatabase database;
    QVERIFY(database.open(path, kArchiveKey, "QSQLITE_OPEN_READONLY"));
    SqliteWrapper wrapper(&database);
    // The insert compiles, so execute returns true; SQLite refuses it when it runs, which next()
    // and lastError() then tell.
    QVERIFY(wrapper.execute(QStringLiteral("insert into t values ('no')")));
    QVERIFY(!wrapper.next());
    QCOMPARE(wrapper.lastError(), QStringLiteral("Unable to fetch row"));
    QCOMPARE(firstValue(database, "select count(*) from t").toInt(), 1);

    SqliteDatabase missing;
    // Opening read-only must not create the file as a normal open would.
    QVERIFY(!missing.open(pathOf("none.dat"), kArchiveKey, "QSQLITE_OPEN_READONLY"));
    QVERIFY(!QFile::exists(pathOf("none.dat")));
}

void TestSqliteDatabase::closeWithLiveStatementReportsError()
{
    const QString path = pathOf("c.dat");
    createTable(path, kArchiveKey);
    SqliteDatabase database;
    QVERIFY(database.open(path, kArchiveKey));
    // Kept aside because close() sets the object's handle to null even when SQLite refuses to
    // close the connection.
    sqlite3 *handle = database.handle();
    auto wrapper = std::make_unique<SqliteWrapper>(&database);
    // The select has been started and not finalized, and sqlite3_close refuses a connection with
    // such a statement.
    QVERIFY(wrapper->execute(QStringLiteral("select a from t")));
    database.close();
    QCOMPARE(database.lastError(), QStringLiteral("Error closing database"));
    QVERIFY(!database.handle());
    QVERIFY(!database.isOpen());
    // Release what the abandoned connection still holds.
    wrapper.reset();
    // Works only after the wrapper has gone: its statement has to be finalized before the
    // connection can close.
    sqlite3_close(handle);
}

void TestSqliteDatabase::reopenClosesFirst()
{
    createTable(pathOf("one.dat"), kArchiveKey);
    createTable(pathOf("two.dat"), QStringLiteral("second"));
    SqliteDatabase database;
    QVERIFY(database.open(pathOf("one.dat"), kArchiveKey));
    QVERIFY(database.open(pathOf("two.dat"), QStringLiteral("second")));
    QCOMPARE(firstValue(database, "select a from t").toString(), QStringLiteral("written by us"));
    // Closing the first database on the way to the second must leave no error behind.
    QVERIFY(database.lastError().isEmpty());
}

QTEST_GUILESS_MAIN(TestSqliteDatabase)
#include "tst_sqlitedatabase.moc"
