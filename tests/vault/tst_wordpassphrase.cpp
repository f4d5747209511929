// Passphrases of words: the word list as read from a system file, words drawn from it and
// what they are worth.

#include "PasswordGenerator.h"
#include "WordList.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtMath>
#include <QtTest>

namespace {
// "aaa", "aab", … : count distinct plain words.
QStringList plainWords(int count)
{
    QStringList words;
    for (int i = 0; i < count; ++i) {
        QString word;
        for (int n = i, letters = 0; letters < 3; ++letters, n /= 26)
            word.prepend(QChar('a' + n % 26));
        words << word;
    }
    return words;
}
} // namespace

class TestWordPassphrase : public QObject
{
    Q_OBJECT
private slots:
    void keepsPlainLowerCaseWordsOnce();
    void tooShortAListIsRefused_data();
    void tooShortAListIsRefused();
    void theSystemListIsLongEnough();
    void drawsWordsOfTheList_data();
    void drawsWordsOfTheList();
    void drawsFromTheWholeList();

private:
    QString writeList(const QByteArray &text);

    QTemporaryDir folder;
};

QString TestWordPassphrase::writeList(const QByteArray &text)
{
    const QString path = folder.filePath(QStringLiteral("words"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return QString();
    return path;
}

// Capitals, apostrophes, letters beyond ASCII, very short and very long words would make a
// passphrase hard to type; a word twice would count twice towards the strength.
void TestWordPassphrase::keepsPlainLowerCaseWordsOnce()
{
    const QStringList plain = plainWords(8000);
    const QByteArray unfit = "Apple\ndon't\ncaf\xc3\xa9\nab\nabcdefghi\nab1\n\n  aab  \naaa\n";
    const WordList list(writeList(plain.join('\n').toLatin1() + '\n' + unfit + "mixed\r\n"));

    QVERIFY(list.isUsable());
    QCOMPARE(list.words(), plain + QStringList{"mixed"});
    QCOMPARE(list.problem(), QString());
    QCOMPARE(list.bitsPerWord(), std::log2(8001.0));
}

void TestWordPassphrase::tooShortAListIsRefused_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("words");
    QTest::newRow("missing") << false << 0;
    QTest::newRow("one word short") << true << WordList::minSize - 1;
}

// Refused lists give no passphrase at all, and a message that says what to install.
void TestWordPassphrase::tooShortAListIsRefused()
{
    QFETCH(bool, exists);
    QFETCH(int, words);
    const QString path = exists ? writeList(plainWords(words).join('\n').toLatin1())
                                : folder.filePath(QStringLiteral("none"));
    const WordList list(path);

    QVERIFY(!list.isUsable());
    QCOMPARE(PasswordGenerator::generateWords(list, 6), QString());
    QCOMPARE(list.problem(), QStringLiteral("找不到可用的单词表 %1（至少需要 7776 个单词），"
                                            "请安装 wamerican 软件包。")
                                 .arg(path));
}

// The list the program uses: tools/install-deps.sh installs it.
void TestWordPassphrase::theSystemListIsLongEnough()
{
    const WordList list;
    QVERIFY2(list.isUsable(), qPrintable(list.problem()));
    QVERIFY(list.words().size() >= WordList::minSize);
    // Five words of it are worth more than 60 bits.
    QVERIFY(PasswordGenerator::wordStrengthBits(list, 5) > 60);
}

void TestWordPassphrase::drawsWordsOfTheList_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("drawn");
    QTest::newRow("fewest") << 5 << 5;
    QTest::newRow("default") << PasswordGenerator::defaultWords << 6;
    QTest::newRow("most") << 12 << 12;
    QTest::newRow("too few, raised") << 2 << 5;
    QTest::newRow("too many, lowered") << 40 << 12;
}

void TestWordPassphrase::drawsWordsOfTheList()
{
    QFETCH(int, asked);
    QFETCH(int, drawn);
    const WordList list(writeList(plainWords(WordList::minSize).join('\n').toLatin1()));
    const QSet<QString> known(list.words().cbegin(), list.words().cend());

    const QString passphrase = PasswordGenerator::generateWords(list, asked);

    const QStringList words = passphrase.split('-');
    QCOMPARE(words.size(), drawn);
    for (const QString &word : words)
        QVERIFY2(known.contains(word), qPrintable(passphrase));
    QCOMPARE(PasswordGenerator::wordStrengthBits(list, asked), drawn * std::log2(7776.0));
    // 12.9 bits a word: two draws alike would be a broken source.
    QVERIFY(PasswordGenerator::generateWords(list, asked) != passphrase);
}

// Every word of a list whose size is no power of two is drawn, from its first to its last,
// and none far more often than the others.
void TestWordPassphrase::drawsFromTheWholeList()
{
    const WordList list(writeList(plainWords(WordList::minSize).join('\n').toLatin1()));
    QHash<QString, int> seen;
    const int passphrases = 4000;
    for (int i = 0; i < passphrases; ++i) {
        for (const QString &word : PasswordGenerator::generateWords(list, 12).split('-'))
            ++seen[word];
    }
    // 48,000 draws of 7,776 words: about 6.2 each, and about 16 words never drawn by chance.
    int missing = 0;
    for (const QString &word : list.words())
        missing += seen.contains(word) ? 0 : 1;
    QVERIFY2(missing < 100, qPrintable(QString::number(missing)));
    QVERIFY(seen.value(list.words().first()) < 30);
    QVERIFY(seen.value(list.words().last()) < 30);
}

QTEST_GUILESS_MAIN(TestWordPassphrase)
#include "tst_wordpassphrase.moc"
