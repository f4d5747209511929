// The key of an archive as SQLCipher takes it: which keys are the same, what a fingerprint
// tells, which raw keys are refused, and the MAC only a key's holder can make.

#include "ArchiveKey.h"

#include <QtTest>

namespace {
const QByteArray rawBytes = QByteArray::fromHex("00ff") + QByteArray(30, '\x5a');

ArchiveKey raw(const QByteArray &bytes)
{
    return ArchiveKey::fromRaw(reinterpret_cast<const unsigned char *>(bytes.constData()),
                               std::size_t(bytes.size()));
}

QString rawForm(const QByteArray &bytes)
{
    return QStringLiteral("x'") + QString::fromLatin1(bytes.toHex()) + QLatin1Char('\'');
}
} // namespace

Q_DECLARE_METATYPE(ArchiveKey)

class TestArchiveKey : public QObject
{
    Q_OBJECT
private slots:
    void sameness_data();
    void sameness();
    void rawKeyOfAnotherSizeIsNone_data();
    void rawKeyOfAnotherSizeIsNone();
    void derivedKeyIsWhatTheDerivationWrote();
    void macNeedsTheKey();
};

void TestArchiveKey::sameness_data()
{
    QTest::addColumn<ArchiveKey>("one");
    QTest::addColumn<ArchiveKey>("other");
    QTest::addColumn<bool>("same");
    const QString nul = QStringLiteral("a") + QChar(0);
    QTest::newRow("same text") << ArchiveKey("Tx4hW") << ArchiveKey("Tx4hW") << true;
    QTest::newRow("other text") << ArchiveKey("Tx4hW") << ArchiveKey("Tx4hw") << false;
    QTest::newRow("text after NUL") << ArchiveKey(nul + "b") << ArchiveKey(nul + "c") << false;
    QTest::newRow("cut at NUL") << ArchiveKey(nul + "b") << ArchiveKey("a") << false;
    QTest::newRow("none and none") << ArchiveKey() << ArchiveKey(QString()) << true;
    QTest::newRow("none and text") << ArchiveKey() << ArchiveKey("Tx4hW") << false;
    // SQLCipher takes the text x'<hex>' as that raw key: it is the same key.
    QTest::newRow("raw and its form") << raw(rawBytes) << ArchiveKey(rawForm(rawBytes)) << true;
    QTest::newRow("raw and its digits")
        << raw(rawBytes) << ArchiveKey(QString::fromLatin1(rawBytes.toHex())) << false;
    QTest::newRow("other raw") << raw(rawBytes) << raw(QByteArray(32, '\x5a')) << false;
}

void TestArchiveKey::sameness()
{
    QFETCH(ArchiveKey, one);
    QFETCH(ArchiveKey, other);
    QFETCH(bool, same);
    QCOMPARE(one == other, same);
    QCOMPARE(one != other, !same);
    QCOMPARE(one.fingerprint() == other.fingerprint(), same);
    QCOMPARE(one.fingerprint().size(), one.isEmpty() ? 0 : 32);
}

void TestArchiveKey::rawKeyOfAnotherSizeIsNone_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("none") << 0;
    QTest::newRow("one short") << 31;
    QTest::newRow("one over") << 33;
}

void TestArchiveKey::rawKeyOfAnotherSizeIsNone()
{
    QFETCH(int, size);
    QVERIFY(raw(QByteArray(size, '\x01')).isEmpty());
    QVERIFY(!raw(QByteArray(32, '\x01')).isEmpty());
}

void TestArchiveKey::derivedKeyIsWhatTheDerivationWrote()
{
    const ArchiveKey written = ArchiveKey::derived([](unsigned char *bytes) {
        std::copy(rawBytes.begin(), rawBytes.end(), bytes);
        return true;
    });
    QCOMPARE(written, raw(rawBytes));
    QVERIFY(ArchiveKey::derived([](unsigned char *) { return false; }).isEmpty());
}

// The MAC is checked only with the key it was made under, over exactly the message, and it is
// neither the public fingerprint nor a digest of the message that anyone could make.
void TestArchiveKey::macNeedsTheKey()
{
    const QByteArray message = "old=passphrase\nnew=setting\n";
    const ArchiveKey key = raw(rawBytes);
    const QByteArray mac = key.mac(message);
    QCOMPARE(mac.size(), 32);
    QVERIFY(key.verifiesMac(message, mac));
    QVERIFY(!key.verifiesMac(message + "archives=done\n", mac));
    QVERIFY(!key.verifiesMac(message, mac.left(16)));
    QVERIFY(!raw(QByteArray(32, '\x5a')).verifiesMac(message, mac));
    QVERIFY(!ArchiveKey(rawForm(rawBytes).toUpper()).verifiesMac(message, mac));
    QVERIFY(mac != key.fingerprint());
    QVERIFY(mac != key.mac("old=passphrase\nnew=passphrase\n"));
    QVERIFY(ArchiveKey().mac(message).isEmpty());
    QVERIFY(!ArchiveKey().verifiesMac(message, QByteArray()));
}

QTEST_GUILESS_MAIN(TestArchiveKey)
#include "tst_archivekey.moc"
