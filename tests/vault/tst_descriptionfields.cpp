// The fields of a password entry inside its description: read from the labelled lines at its
// head, written back so that whatever was not changed keeps every character.

#include "DescriptionFields.h"
#include "EntryDescription.h"

#include <QtTest>

using Field = DescriptionFields::Field;
// Checks that a password entry's description can be split into labelled fields and a remaining
// text, edited, and joined again without disturbing what was not edited. One table of odd
// descriptions feeds three tests: unchanged values written back, values read, and one field set at
// a time. Separate tables give the exact text after changing a field or the rest. The last tests
// read written fields through the import's own reader and decide which addresses may be opened as
// web pages.
Q_DECLARE_METATYPE(DescriptionFields::Field)

class TestDescriptionFields : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test does not run slots whose names end in _data as tests, so this one serves purely as a
    // shared table, filled in by the three _data slots that call it.
    void oddDescriptions_data();
    void unchangedFieldsKeepEveryCharacter_data();
    void unchangedFieldsKeepEveryCharacter();
    void valuesAndRest_data();
    void valuesAndRest();
    void fieldSetReadsBackAndLeavesTheRest_data();
    void fieldSetReadsBackAndLeavesTheRest();
    void changedFieldRewritesItsLineOnly_data();
    void changedFieldRewritesItsLineOnly();
    void changedRestFollowsTheFields_data();
    void changedRestFollowsTheFields();
    void writtenFieldsReadBackAsTheImportReadsThem();
    void webAddress_data();
    void webAddress();
};

// Descriptions as the phone, earlier versions, the import and users have written them.
void TestDescriptionFields::oddDescriptions_data()
{
    // An empty string in a field's column means that the field is absent or has no value; the last
    // column is what remains once the fields' own lines are taken out.
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("rest");

    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << ""
                           << "";
    QTest::newRow("no labels") << "银行卡\n第二行"
                               << ""
                               << ""
                               << ""
                               << "银行卡\n第二行";
    // The group line counts as a labelled line, so the secret after it is still read, yet it is
    // not one of the three fields and stays in the rest, closing up with the notes.
    QTest::newRow("as imported")
        << "账号：alice\n网址：https://a.example\n分组：工作\n两步验证密钥：JBFHX9CSUMMI2IFV\n"
           "备注：第一行\n第二行"
        << "alice"
        << "https://a.example"
        << "JBFHX9CSUMMI2IFV"
        << "分组：工作\n备注：第一行\n第二行";
    QTest::newRow("labels in another order")
        << "两步验证密钥：ABC\n网址：x.example\n账号：bob\nnotes"
        << "bob"
        << "x.example"
        << "ABC"
        << "notes";
    // The second 账号 ends the labelled head, so the 网址 line after it belongs to the rest and the
    // url stays empty.
    QTest::newRow("repeated label: the second begins the rest")
        << "账号：first\n账号：second\n网址：u"
        << "first"
        << ""
        << ""
        << "账号：second\n网址：u";
    QTest::newRow("CRLF line ends") << "账号：carol\r\n网址：https://c.example\r\n说明\r\n"
                                    << "carol"
                                    << "https://c.example"
                                    << ""
                                    << "说明\r\n";
    // Values are shown without the spaces and tabs around them, while the rest keeps its trailing
    // spaces.
    QTest::newRow("spaces around values") << "账号：  dave  \n网址：\thttps://d.example \nnote  "
                                          << "dave"
                                          << "https://d.example"
                                          << ""
                                          << "note  ";
    QTest::newRow("label after other text") << "门禁卡\n账号：写在后面"
                                            << ""
                                            << ""
                                            << ""
                                            << "门禁卡\n账号：写在后面";
    QTest::newRow("label inside a line") << "见 账号：eve"
                                         << ""
                                         << ""
                                         << ""
                                         << "见 账号：eve";
    // A label without a value is still a labelled line: reading goes on to the 网址 line, and
    // nothing is left for the rest.
    QTest::newRow("label with no value") << "账号：\n网址：https://e.example"
                                         << ""
                                         << "https://e.example"
                                         << ""
                                         << "";
    // The final line end belongs to the field's line, so the rest is empty and not a line break.
    QTest::newRow("ends with a line end") << "账号：frank\n"
                                          << "frank"
                                          << ""
                                          << ""
                                          << "";
    // The blank line is itself the start of the rest, which therefore begins with a line break.
    QTest::newRow("blank line ends the labels") << "账号：g\n\n网址：https://g.example"
                                                << "g"
                                                << ""
                                                << ""
                                                << "\n网址：https://g.example";
    QTest::newRow("ASCII colon is no label") << "账号:h\nrest"
                                             << ""
                                             << ""
                                             << ""
                                             << "账号:h\nrest";
    // A carriage return without a line feed does not end a line, so it stays inside the value.
    QTest::newRow("lone carriage return") << "账号：i\rj\n备注"
                                          << "i\rj"
                                          << ""
                                          << ""
                                          << "备注";
    QTest::newRow("group line last") << "账号：a\n分组：g"
                                     << "a"
                                     << ""
                                     << ""
                                     << "分组：g";
    // Here the carriage return has no line feed after it, so it must survive as part of the rest
    // and not be taken for half a line end.
    QTest::newRow("carriage return ending the description") << "分组：g\r"
                                                            << ""
                                                            << ""
                                                            << ""
                                                            << "分组：g\r";
    QTest::newRow("mixed line ends") << "账号：k\r\n网址：l\nrest\r\n"
                                     << "k"
                                     << "l"
                                     << ""
                                     << "rest\r\n";
}

void TestDescriptionFields::unchangedFieldsKeepEveryCharacter_data()
{
    oddDescriptions_data();
}

// Set again to what they show, the fields and the rest change nothing.
void TestDescriptionFields::unchangedFieldsKeepEveryCharacter()
{
    QFETCH(QString, description);
    DescriptionFields fields(description);
    QCOMPARE(fields.text(), description);
    // Values are shown trimmed, so "  dave  " is set again as "dave" and its spaces must still
    // survive. Setting an absent field to empty must add no line, and a label that had no value
    // must keep its line.
    for (const Field field : {Field::Username, Field::Url, Field::TwoStepSecret})
        fields.setValue(field, fields.value(field));
    // Setting the same rest must not move anything: a group line between two fields stays there,
    // whereas a changed rest is written after the fields.
    fields.setRest(fields.rest());
    QCOMPARE(fields.text(), description);
}

void TestDescriptionFields::valuesAndRest_data()
{
    oddDescriptions_data();
}

void TestDescriptionFields::valuesAndRest()
{
    QFETCH(QString, description);
    const DescriptionFields fields(description);
    // QTEST compares with the current row's value in the named column, so these names must match
    // those in the shared table.
    QTEST(fields.value(Field::Username), "username");
    QTEST(fields.value(Field::Url), "url");
    QTEST(fields.value(Field::TwoStepSecret), "secret");
    QTEST(fields.rest(), "rest");
}

void TestDescriptionFields::fieldSetReadsBackAndLeavesTheRest_data()
{
    oddDescriptions_data();
}

void TestDescriptionFields::fieldSetReadsBackAndLeavesTheRest()
{
    QFETCH(QString, description);
    for (const Field field : {Field::Username, Field::Url, Field::TwoStepSecret}) {
        // Each field starts from a fresh copy of the description, so one field's change cannot
        // hide another's failure.
        DescriptionFields fields(description);
        fields.setValue(field, QStringLiteral("x"));
        // The text is parsed anew, so the value must be found in what was written and not merely
        // remembered by the object that set it.
        const DescriptionFields again(fields.text());
        QCOMPARE(again.value(field), QStringLiteral("x"));
        QCOMPARE(again.rest(), DescriptionFields(description).rest());
    }
}

void TestDescriptionFields::changedFieldRewritesItsLineOnly_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<Field>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("written");

    // Just the value is replaced: the changed line keeps its CRLF, and the other lines keep their
    // trailing spaces and their own line ends.
    QTest::newRow("changed in place, other lines as they were")
        << "网址：u  \r\n账号：old\r\n分组：g \r\nrest  " << Field::Username << "new"
        << "网址：u  \r\n账号：new\r\n分组：g \r\nrest  ";
    QTest::newRow("emptied: the line goes") << "账号：a\n网址：u\nrest" << Field::Url << ""
                                            << "账号：a\nrest";
    // The line end before the removed line goes too, since the description did not end with one.
    QTest::newRow("last line emptied: no line end left") << "账号：a\n网址：u" << Field::Url << ""
                                                         << "账号：a";
    // Two spaces trim to nothing, so this counts as emptying the field and its line is removed.
    QTest::newRow("only line emptied") << "账号：a" << Field::Username << "  "
                                       << "";
    QTest::newRow("added to an empty description") << "" << Field::Username << "bob"
                                                   << "账号：bob";
    // A new line goes ahead of the notes, because a label after other text would not be read as a
    // field.
    QTest::newRow("added before notes") << "notes\n"
                                        << Field::Url << "https://x"
                                        << "网址：https://x\nnotes\n";
    // The order is 账号, 网址, 分组, 两步验证密钥, so the address lands between the account and the group
    // line.
    QTest::newRow("added in the import's order")
        << "账号：a\n分组：g\n两步验证密钥：S\nrest" << Field::Url << "u"
        << "账号：a\n网址：u\n分组：g\n两步验证密钥：S\nrest";
    QTest::newRow("added after the last labelled line")
        << "账号：a\n网址：u" << Field::TwoStepSecret << "JBFHX9CSUMMI2IFV"
        << "账号：a\n网址：u\n两步验证密钥：JBFHX9CSUMMI2IFV";
    QTest::newRow("added with the description's CRLF")
        << "网址：u\r\nrest" << Field::Username << "c"
        << "账号：c\r\n网址：u\r\nrest";
    // The second 账号 begins the rest, so the new line must come before it to be read back.
    QTest::newRow("added before a repeated label") << "账号：a\n账号：b" << Field::Url << "u"
                                                   << "账号：a\n网址：u\n账号：b";
    // Each line break character becomes one space, so CRLF leaves two: "a\nb\r\nc" gives "a b  c".
    // A break left in place would push the remainder of the value into the rest.
    QTest::newRow("line breaks in a value become spaces") << "" << Field::Username << "a\nb\r\nc"
                                                          << "账号：a b  c";
    QTest::newRow("spaces around a value dropped") << "账号：a" << Field::Username << " b "
                                                   << "账号：b";
}

void TestDescriptionFields::changedFieldRewritesItsLineOnly()
{
    QFETCH(QString, description);
    QFETCH(Field, field);
    QFETCH(QString, value);
    DescriptionFields fields(description);
    fields.setValue(field, value);
    QTEST(fields.text(), "written");
    // Read back, the rest is what it was.
    QCOMPARE(DescriptionFields(fields.text()).rest(), DescriptionFields(description).rest());
}

void TestDescriptionFields::changedRestFollowsTheFields_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("rest");
    QTest::addColumn<QString>("written");

    // The group line is part of the old rest, so it is replaced along with "old". The 账号 line
    // moves up behind 网址, and both keep their spaces and CRLF.
    QTest::newRow("fields' lines kept as they were") << "网址：u \r\n分组：g\r\n账号：a\r\nold"
                                                     << "new rest"
                                                     << "网址：u \r\n账号：a\r\nnew rest";
    QTest::newRow("rest emptied, no line end left") << "账号：a\nold"
                                                    << ""
                                                    << "账号：a";
    // Unlike the row before, the description ended with a line end, so one is kept after the last
    // field.
    QTest::newRow("rest emptied where the description ended with a line end") << "账号：a\nold\n"
                                                                              << ""
                                                                              << "账号：a\n";
    // The field's line had no line end, so one is put in to keep the notes from running into the
    // value.
    QTest::newRow("rest given to a description with none") << "账号：a"
                                                           << "notes"
                                                           << "账号：a\nnotes";
    // The 网址 line follows unlabelled text, so it is replaced as part of the rest and not kept as a
    // field.
    QTest::newRow("labels mid-text stay in the rest") << "账号：a\nold\n网址：x"
                                                      << "new\n网址：y"
                                                      << "账号：a\nnew\n网址：y";
}

void TestDescriptionFields::changedRestFollowsTheFields()
{
    QFETCH(QString, description);
    QFETCH(QString, rest);
    DescriptionFields fields(description);
    fields.setRest(rest);
    QTEST(fields.text(), "written");
    QCOMPARE(fields.rest(), rest);
}

// The export and the check-up read descriptions as the import writes them: fields set here
// are what they find.
void TestDescriptionFields::writtenFieldsReadBackAsTheImportReadsThem()
{
    DescriptionFields fields(QStringLiteral("分组：家\n备注：旧说明"));
    // The fields are set in the reverse of the written order, so each new line has to be placed
    // ahead of ones already there.
    fields.setValue(Field::TwoStepSecret, QStringLiteral("JBFHX9CSUMMI2IFV"));
    fields.setValue(Field::Url, QStringLiteral("https://bank.example.cn"));
    fields.setValue(Field::Username, QStringLiteral("张三"));

    const EntryDescription read = EntryDescription::fromText(fields.text());
    QCOMPARE(read.username, QStringLiteral("张三"));
    QCOMPARE(read.url, QStringLiteral("https://bank.example.cn"));
    QCOMPARE(read.group, QStringLiteral("家"));
    QCOMPARE(read.totp, QStringLiteral("JBFHX9CSUMMI2IFV"));
    // EntryDescription strips the 备注 label from the notes, whereas DescriptionFields keeps that
    // label as part of its rest.
    QCOMPARE(read.notes, QStringLiteral("旧说明"));
}

void TestDescriptionFields::webAddress_data()
{
    // An empty second column means that the address must not be opened, which the test expects as
    // an invalid QUrl.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("opened");

    QTest::newRow("https") << "https://bank.example.cn/login?a=1"
                           << "https://bank.example.cn/login?a=1";
    QTest::newRow("http, spaces around") << "  http://a.example/ "
                                         << "http://a.example/";
    // An address without a scheme is taken as http, but the local path further down must not be
    // turned into a web address that way.
    QTest::newRow("no scheme") << "www.example.org"
                               << "http://www.example.org";
    QTest::newRow("upper-case scheme") << "HTTPS://b.example"
                                       << "https://b.example";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("javascript") << "javascript:alert(1)"
                                << "";
    QTest::newRow("file") << "file:///etc/passwd"
                          << "";
    QTest::newRow("local path") << "/etc/passwd"
                                << "";
    QTest::newRow("ftp") << "ftp://files.example"
                         << "";
    QTest::newRow("mail") << "mailto:a@b.example"
                          << "";
    // The scheme alone is not enough: without a host there is nothing to open.
    QTest::newRow("scheme without host") << "https://"
                                         << "";
}

void TestDescriptionFields::webAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, opened);
    const QUrl url = DescriptionFields::webAddress(address);
    QCOMPARE(url.isValid(), !opened.isEmpty());
    if (url.isValid())
        QCOMPARE(url.toString(), opened);
}

QTEST_GUILESS_MAIN(TestDescriptionFields)
#include "tst_descriptionfields.moc"
