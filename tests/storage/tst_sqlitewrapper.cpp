/*
 * Exercises the running of SQL through one wrapper: preparing, binding by name, executing,
 * stepping through rows and reading values. Before each test a new encrypted database with the
 * table t is made, and m_wrapper is shared by the test and the helper single, so each new
 * statement replaces the one before. Values can be read only after next() has returned true.
 * Errors show at two points: execute or exec returns false when a statement cannot be started,
 * while one that fails as it runs is told by stepFailed and next().
 */
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

class TestSqliteWrapper : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void multipleStatements_data();
    void multipleStatements();
    void parameterCountMismatch();
    void parameterUnderOtherNameBindsNull();
    void constraintViolationSeenAtNext();
    void rowsAndOutOfRangeValues();
    void valuesTypedByStorageClass();
    void boundTypes_data();
    void boundTypes();
    void bigValuesRoundTrip();
    void valueByColumnName();
    void takenValueLeavesTheRow();
    void execAgainRebinds();
    void newPrepareDiscardsBindings();
    void transactions();
    void tableListing_data();
    void tableListing();
    void withoutDatabase();

private:
    // Runs on m_wrapper itself, so it ends whatever statement the test had in progress.
    QVariant single(const QString &sql);
    // Folder, database and wrapper each depend on the one before; members are destroyed in reverse
    // order, which suits that.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SqliteDatabase> m_database;
    std::unique_ptr<SqliteWrapper> m_wrapper;
};

void TestSqliteWrapper::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_database = std::make_unique<SqliteDatabase>();
    QVERIFY(m_database->open(m_dir->filePath("w.dat"), QStringLiteral("Tx4hW")));
    m_wrapper = std::make_unique<SqliteWrapper>(m_database.get());
    // NOT NULL and UNIQUE on name are what the constraint tests violate. An INTEGER PRIMARY KEY is
    // filled in by SQLite when an insert leaves it out.
    QVERIFY(m_wrapper->execute(
        QStringLiteral("create table t (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, "
                       "stamp TIMESTAMP, data BLOB)")));
}

void TestSqliteWrapper::cleanup()
{
    // The order matters: the wrapper uses the database, whose open file lies in the folder that
    // m_dir deletes.
    m_wrapper.reset();
    m_database.reset();
    m_dir.reset();
}

QVariant TestSqliteWrapper::single(const QString &sql)
{
    // An invalid QVariant covers both a failed statement and a result with no rows.
    if (!m_wrapper->execute(sql) || !m_wrapper->next())
        return QVariant();
    return m_wrapper->value(0);
}

void TestSqliteWrapper::multipleStatements_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("two selects") << "select 1; select 2" << false;
    // Blanks after the semicolon are no second statement.
    QTest::newRow("trailing semicolon and blanks") << "select 1;  \n\t " << true;
    QTest::newRow("no semicolon") << "select 1" << true;
    // Anything but blanks after the semicolon is refused, even a comment that would run nothing.
    QTest::newRow("comment after") << "select 1; -- note" << false;
}

void TestSqliteWrapper::multipleStatements()
{
    QFETCH(QString, sql);
    QFETCH(bool, accepted);
    QCOMPARE(m_wrapper->execute(sql), accepted);
    if (!accepted) {
        QCOMPARE(m_wrapper->lastError(),
                 QStringLiteral("Unable to execute multiple statements at a time"));
        // A refused text must leave no row to step to.
        QVERIFY(!m_wrapper->next());
    }
}

void TestSqliteWrapper::parameterCountMismatch()
{
    QVERIFY(m_wrapper->prepare(QStringLiteral("insert into t (name) values (:name)")));
    // One placeholder against no bound value: exec refuses before running anything.
    QVERIFY(!m_wrapper->exec());
    QCOMPARE(m_wrapper->lastError(), QStringLiteral("Parameter count mismatch"));

    // The statement stays prepared: binding the value and executing again succeeds.
    m_wrapper->bindValue(QStringLiteral(":name"), QStringLiteral("later"));
    QVERIFY(m_wrapper->exec());
    QCOMPARE(single("select count(*) from t").toInt(), 1);
}

void TestSqliteWrapper::parameterUnderOtherNameBindsNull()
{
    QVERIFY(m_wrapper->prepare(QStringLiteral("select :a is null")));
    // Only the number of values is compared, and one matches one, so exec goes ahead. Nothing is
    // bound to :a, which SQLite then reads as NULL, and the select gives 1.
    m_wrapper->bindValue(QStringLiteral(":b"), 5);
    QVERIFY(m_wrapper->exec());
    QVERIFY(m_wrapper->next());
    QCOMPARE(m_wrapper->value(0).toInt(), 1);
}

void TestSqliteWrapper::constraintViolationSeenAtNext()
{
    QVERIFY(m_wrapper->execute(QStringLiteral("insert into t (name) values ('x')")));
    QVERIFY(!m_wrapper->stepFailed());
    // The insert has already run inside execute, before any call of next().
    QCOMPARE(m_wrapper->changes(), 1);
    // execute returns true although the name is taken: the statement compiled, and only running it
    // broke the UNIQUE rule. Callers that write must therefore look at stepFailed or next() as
    // well.
    QVERIFY(m_wrapper->execute(QStringLiteral("insert into t (name) values ('x')")));
    QVERIFY(m_wrapper->stepFailed());
    QVERIFY(!m_wrapper->next());
    QCOMPARE(m_wrapper->lastError(), QStringLiteral("Unable to fetch row"));
    // A failed step ends the result just as its last row would.
    QVERIFY(m_wrapper->atEnd());
    // The same path for NOT NULL: accepted by execute, failed when run.
    QVERIFY(m_wrapper->execute(QStringLiteral("insert into t (name) values (NULL)")));
    QVERIFY(m_wrapper->stepFailed());
    QVERIFY(!m_wrapper->next());
    QCOMPARE(single("select count(*) from t").toInt(), 1);
    // A later statement that runs clears the failure, though lastError keeps its text.
    QVERIFY(m_wrapper->execute(QStringLiteral("update t set name='y' where name='none'")));
    QVERIFY(!m_wrapper->stepFailed());
    // The only row is named x, so the update matches nothing, and the count is 0 and not the 1 of
    // the first insert.
    QCOMPARE(m_wrapper->changes(), 0);
}

void TestSqliteWrapper::rowsAndOutOfRangeValues()
{
    QVERIFY(m_wrapper->execute(QStringLiteral("select name from t")));
    QVERIFY(!m_wrapper->next());
    // Without a current row a value is invalid, which converts to 0 and to an empty string.
    QVERIFY(!m_wrapper->value(0).isValid());
    QCOMPARE(m_wrapper->value(0).toInt(), 0);
    QCOMPARE(m_wrapper->value(0).toString(), QString());

    QVERIFY(m_wrapper->execute(QStringLiteral("insert into t (name) values ('one')")));
    QVERIFY(m_wrapper->execute(QStringLiteral("select id, name from t")));
    QVERIFY(m_wrapper->next());
    QCOMPARE(m_wrapper->value(1).toString(), QStringLiteral("one"));
    // The row has columns 0 and 1; an index outside them gives an invalid value, not an error.
    QVERIFY(!m_wrapper->value(5).isValid());
    QVERIFY(!m_wrapper->value(-1).isValid());
    // Stepping past the last row also drops the values of the row before.
    QVERIFY(!m_wrapper->next());
    QVERIFY(!m_wrapper->value(1).isValid());
    // SQLite can restart a finished statement when it is stepped again, so the end has to hold on
    // repeated calls.
    QVERIFY(!m_wrapper->next());
}

void TestSqliteWrapper::valuesTypedByStorageClass()
{
    QVERIFY(m_wrapper->execute(QStringLiteral("insert into t (id, name, stamp, data) "
                                              "values (7, 'n', '2018-04-23 09:05:00', x'00ff')")));
    // The three constants add a real, a NULL and an integer too big for 32 bits.
    QVERIFY(m_wrapper->execute(
        QStringLiteral("select id, name, stamp, data, 1.5, NULL, 9000000000 from t")));
    QVERIFY(m_wrapper->next());
    QCOMPARE(m_wrapper->value(0).userType(), int(QMetaType::LongLong));
    QCOMPARE(m_wrapper->value(1).userType(), int(QMetaType::QString));
    // A TIMESTAMP column holding text reads back as text.
    QCOMPARE(m_wrapper->value(2), QVariant(QStringLiteral("2018-04-23 09:05:00")));
    // The length is given because the first byte is NUL and would end a C string.
    QCOMPARE(m_wrapper->value(3), QVariant(QByteArray("\x00\xff", 2)));
    QCOMPARE(m_wrapper->value(4), QVariant(1.5));
    // A NULL from the database is a null value of type QString, unlike the invalid value given for
    // a column that does not exist.
    QVERIFY(m_wrapper->value(5).isNull());
    QCOMPARE(m_wrapper->value(5).userType(), int(QMetaType::QString));
    QCOMPARE(m_wrapper->value(6).toLongLong(), 9000000000LL);
}

// Each row gives a value to bind, the storage class SQLite should report for it, and the value
// read back, whose type may differ from the bound one.
void TestSqliteWrapper::boundTypes_data()
{
    QTest::addColumn<QVariant>("bound");
    QTest::addColumn<QString>("storageClass");
    QTest::addColumn<QVariant>("stored");

    // SQLite has no boolean class, so true comes back as the 64-bit integer 1.
    QTest::newRow("bool") << QVariant(true) << "integer" << QVariant(qint64(1));
    QTest::newRow("int") << QVariant(-42) << "integer" << QVariant(qint64(-42));
    // Above 2147483647, the largest signed 32-bit integer; bound through an int it would turn
    // negative.
    QTest::newRow("uint") << QVariant(4000000000u) << "integer" << QVariant(qint64(4000000000LL));
    QTest::newRow("int64") << QVariant(qint64(1) << 40) << "integer" << QVariant(qint64(1) << 40);
    QTest::newRow("double") << QVariant(2.25) << "real" << QVariant(2.25);
    QTest::newRow("string") << QVariant(QStringLiteral("密码 'x'")) << "text"
                            << QVariant(QStringLiteral("密码 'x'"));
    // An empty string that is not null has to stay text and must not become NULL.
    QTest::newRow("empty string") << QVariant(QString("")) << "text" << QVariant(QString(""));
    QTest::newRow("bytes") << QVariant(QByteArray("a\0b", 3)) << "blob"
                           << QVariant(QByteArray("a\0b", 3));
    // Times are stored as text with three digits of milliseconds: 12 becomes .012.
    QTest::newRow("time") << QVariant(QTime(9, 5, 7, 12)) << "text"
                          << QVariant(QStringLiteral("09:05:07.012"));
    QTest::newRow("date-time") << QVariant(QDateTime(QDate(2018, 4, 23), QTime(9, 5, 0))) << "text"
                               << QVariant(QStringLiteral("2018-04-23T09:05:00.000"));
    QTest::newRow("date as text") << QVariant(QDate(2020, 2, 29)) << "text"
                                  << QVariant(QStringLiteral("2020-02-29"));
    // An invalid QVariant is stored as NULL and read back as a null string.
    QTest::newRow("null") << QVariant() << "null" << QVariant(QVariant::String);
}

void TestSqliteWrapper::boundTypes()
{
    QFETCH(QVariant, bound);
    QFETCH(QString, storageClass);
    QFETCH(QVariant, stored);

    // A name used twice is one parameter to SQLite, so a single bindValue fills both places and
    // satisfies the count.
    QVERIFY(m_wrapper->prepare(QStringLiteral("select typeof(:v), :v")));
    m_wrapper->bindValue(QStringLiteral(":v"), bound);
    QVERIFY(m_wrapper->exec());
    QVERIFY(m_wrapper->next());
    QCOMPARE(m_wrapper->value(0).toString(), storageClass);
    QCOMPARE(m_wrapper->value(1), stored);
}

void TestSqliteWrapper::bigValuesRoundTrip()
{
    // 3145735 bytes of blob and, at three bytes a character in UTF-8, 600000 bytes of text, far
    // more than one database page holds.
    const QByteArray blob(3 * 1024 * 1024 + 7, 'b');
    const QString text(200000, QChar(0x4e2d));
    QVERIFY(m_wrapper->prepare(QStringLiteral("insert into t (name, data) values (:n, :d)")));
    m_wrapper->bindValue(QStringLiteral(":n"), text);
    m_wrapper->bindValue(QStringLiteral(":d"), blob);
    QVERIFY(m_wrapper->exec());
    QVERIFY(m_wrapper->execute(QStringLiteral("select name, data from t")));
    QVERIFY(m_wrapper->next());
    QCOMPARE(m_wrapper->value(0).toString(), text);
    QCOMPARE(m_wrapper->value(1).toByteArray(), blob);
}

void TestSqliteWrapper::valueByColumnName()
{
    QVERIFY(m_wrapper->execute(QStringLiteral("insert into t (name) values ('v')")));
    // In SQL the doubled quote stands for one quote inside the name; the wrapper's column names
    // leave it out, giving QuotedName.
    QVERIFY(m_wrapper->execute(QStringLiteral("select name as \"Quoted\"\"Name\", id from t")));
    QVERIFY(m_wrapper->next());
    QCOMPARE(m_wrapper->columnNames(), QStringList({"QuotedName", "id"}));
    QCOMPARE(m_wrapper->value(QStringLiteral("QuotedName")).toString(), QStringLiteral("v"));
    // Lookup by name is case-sensitive, and an unknown name gives an invalid value.
    QVERIFY(!m_wrapper->value(QStringLiteral("quotedname")).isValid());
    QVERIFY(!m_wrapper->value(QStringLiteral("missing")).isValid());
}

// Its taker holds the only copy of a taken value, so that zeroing it zeroes the value.
void TestSqliteWrapper::takenValueLeavesTheRow()
{
    QVERIFY(m_wrapper->execute(
        QStringLiteral("insert into t (name, data) values ('a', x'0102'), ('b', x'0304')")));
    QVERIFY(m_wrapper->execute(QStringLiteral("select name, data from t order by id")));
    QVERIFY(m_wrapper->next());
    const QByteArray data = m_wrapper->takeValue(1).toByteArray();
    QCOMPARE(data, QByteArray("\x01\x02", 2));
    // Detached means that no other QByteArray shares these bytes, so writing to them changes the
    // original buffer and not a new copy.
    QVERIFY(data.isDetached());
    // Only the taken column is emptied; the others stay readable.
    QVERIFY(!m_wrapper->value(1).isValid());
    QCOMPARE(m_wrapper->value(0).toString(), QStringLiteral("a"));
    QVERIFY(!m_wrapper->takeValue(2).isValid());
    // Taking a value affects the current row only: the next one brings its own.
    QVERIFY(m_wrapper->next());
    QCOMPARE(m_wrapper->value(1).toByteArray(), QByteArray("\x03\x04", 2));
}

void TestSqliteWrapper::execAgainRebinds()
{
    QVERIFY(m_wrapper->prepare(QStringLiteral("insert into t (name) values (:name)")));
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        m_wrapper->bindValue(QStringLiteral(":name"), name);
        // exec has to rewind the statement that ran before, so that the new value can be bound and
        // the insert repeated.
        QVERIFY(m_wrapper->exec());
    }
    QCOMPARE(single("select group_concat(name) from t").toString(), QStringLiteral("a,b,c"));
}

void TestSqliteWrapper::newPrepareDiscardsBindings()
{
    QVERIFY(m_wrapper->prepare(QStringLiteral("select :x")));
    m_wrapper->bindValue(QStringLiteral(":x"), 1);
    // Even for the same text, preparing starts with no values, so exec again finds none for its
    // one placeholder.
    QVERIFY(m_wrapper->prepare(QStringLiteral("select :x")));
    QVERIFY(!m_wrapper->exec());
    QCOMPARE(m_wrapper->lastError(), QStringLiteral("Parameter count mismatch"));
}

void TestSqliteWrapper::transactions()
{
    QVERIFY(m_wrapper->beginTransaction());
    QVERIFY(m_wrapper->execute(QStringLiteral("insert into t (name) values ('gone')")));
    QVERIFY(m_wrapper->rollbackTransaction());
    // The row was inserted within the transaction and must be gone after the rollback.
    QCOMPARE(single("select count(*) from t").toInt(), 0);

    QVERIFY(m_wrapper->beginTransaction());
    QVERIFY(m_wrapper->execute(QStringLiteral("insert into t (name) values ('kept')")));
    QVERIFY(m_wrapper->commitTransaction());
    QCOMPARE(single("select count(*) from t").toInt(), 1);

    // Commit and rollback outside a transaction fail only when they run, and say so.
    QVERIFY(!m_wrapper->commitTransaction());
    QCOMPARE(m_wrapper->lastError(), QStringLiteral("Unable to commit transaction"));
    QVERIFY(!m_wrapper->rollbackTransaction());
    QCOMPARE(m_wrapper->lastError(), QStringLiteral("Unable to rollback transaction"));
}

void TestSqliteWrapper::tableListing_data()
{
    QTest::addColumn<bool>("tables");
    QTest::addColumn<bool>("views");
    QTest::addColumn<bool>("system");
    QTest::addColumn<QStringList>("expected");
    // A temporary table counts as a table and is listed after those of the main database.
    QTest::newRow("tables") << true << false << false << QStringList({"t", "tmp"});
    QTest::newRow("views") << false << true << false << QStringList({"v"});
    // Tables and views of the main database come first, then the temporary ones, and sqlite_master
    // is added last.
    QTest::newRow("both and system")
        << true << true << true << QStringList({"t", "v", "tmp", "sqlite_master"});
    QTest::newRow("system only") << false << false << true << QStringList({"sqlite_master"});
}

void TestSqliteWrapper::tableListing()
{
    QFETCH(bool, tables);
    QFETCH(bool, views);
    QFETCH(bool, system);
    QFETCH(QStringList, expected);
    // Each data row starts from the new database made by init, so the view and the temporary table
    // can be created every time.
    QVERIFY(m_wrapper->execute(QStringLiteral("create view v as select name from t")));
    QVERIFY(m_wrapper->execute(QStringLiteral("create temp table tmp (x)")));
    QCOMPARE(m_wrapper->tables(tables, views, system), expected);
}

void TestSqliteWrapper::withoutDatabase()
{
    // A null database is treated like one that failed to open: each call reports failure without
    // using the pointer.
    SqliteWrapper wrapper(nullptr);
    QVERIFY(!wrapper.isOpen());
    QVERIFY(wrapper.isOpenError());
    QVERIFY(!wrapper.execute(QStringLiteral("select 1")));
    QVERIFY(!wrapper.next());
    // There is no statement to finalize, and 0 is SQLite's code for success.
    QCOMPARE(wrapper.finalize(), 0);
}

QTEST_GUILESS_MAIN(TestSqliteWrapper)
#include "tst_sqlitewrapper.moc"
