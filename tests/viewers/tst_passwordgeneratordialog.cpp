// The generator form: a fresh password, of characters or of words, for every change of the
// options, and its strength on the one scale.

#include "ClipboardGuard.h"
#include "PasswordGenerator.h"
#include "PasswordGeneratorDialog.h"
#include "PasswordStrength.h"
#include "ViewerFixture.h"
#include "WordList.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QToolButton>
#include <QtMath>
#include <QtTest>

namespace {
template <typename Widget> Widget *part(const QDialog &dialog, const char *name)
{
    return dialog.findChild<Widget *>(QLatin1String(name));
}

QString strengthText(const QDialog &dialog)
{
    return part<QLabel>(dialog, "lbStrength")->text();
}

// The bits of "强度：<word>（约 N 位）", the word being the scale's for N; -1 when the label
// says something else.
int strengthBits(const QDialog &dialog)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^强度：(.)（约 (\\d+) 位）$"))
            .match(strengthText(dialog));
    if (!match.hasMatch())
        return -1;
    const int bits = match.captured(2).toInt();
    return match.captured(1) == PasswordStrength(bits).word() ? bits : -1;
}

// The dialog's passphrase split into its words, each checked against the list.
QStringList drawnWords(const PasswordGeneratorDialog &dialog, const WordList &list)
{
    const QSet<QString> known(list.words().cbegin(), list.words().cend());
    const QStringList words = dialog.password().split('-');
    for (const QString &word : words) {
        if (!known.contains(word))
            return {};
    }
    return words;
}
} // namespace

class TestPasswordGeneratorDialog : public QObject
{
    Q_OBJECT
private slots:
    void offersAPasswordAtOnce();
    void optionsChangeThePassword();
    void noClassOffersNothing();
    void regenerateDrawsAgain();
    void copiesThroughTheGuard_data();
    void copiesThroughTheGuard();
    void wordsOfTheListRatedByTheirNumber_data();
    void wordsOfTheListRatedByTheirNumber();
    void charactersAgainAfterWords();
    void missingWordListSaysSo();

private:
    ClipboardGuard guard;
};

void TestPasswordGeneratorDialog::offersAPasswordAtOnce()
{
    PasswordGeneratorDialog dialog(guard);
    QCOMPARE(part<QSpinBox>(dialog, "spinLength")->value(), 20);
    QCOMPARE(dialog.password().size(), 20);
    // The line rates this very password. Drawn at random, it may still hold a short run that
    // zxcvbn counts as a pattern, but 20 characters of 94 are never weak.
    QCOMPARE(strengthBits(dialog), qFloor(PasswordGenerator::strengthBitsOf(dialog.password())));
    QVERIFY2(strengthBits(dialog) >= 60, qPrintable(strengthText(dialog)));
    QVERIFY(part<QToolButton>(dialog, "tbOK")->isEnabled());
}

void TestPasswordGeneratorDialog::optionsChangeThePassword()
{
    PasswordGeneratorDialog dialog(guard);
    part<QSpinBox>(dialog, "spinLength")->setValue(8);
    for (const char *name : {"cbUpper", "cbLower", "cbSymbols"})
        part<QCheckBox>(dialog, name)->setChecked(false);

    const QString password = dialog.password();
    QCOMPARE(password.size(), 8);
    for (const QChar c : password)
        QVERIFY2(c.isDigit(), qPrintable(password));
    // At most 8 × log2(10) = 26.6, less where the digits run or repeat.
    QVERIFY2(strengthBits(dialog) <= 26, qPrintable(strengthText(dialog)));
}

void TestPasswordGeneratorDialog::noClassOffersNothing()
{
    PasswordGeneratorDialog dialog(guard);
    for (const char *name : {"cbUpper", "cbLower", "cbDigits", "cbSymbols"})
        part<QCheckBox>(dialog, name)->setChecked(false);

    QVERIFY(dialog.password().isEmpty());
    QVERIFY(!part<QToolButton>(dialog, "tbOK")->isEnabled());
    QVERIFY(!part<QToolButton>(dialog, "tbCopy")->isEnabled());
    QCOMPARE(strengthText(dialog), QStringLiteral("请至少选择一种字符"));
}

void TestPasswordGeneratorDialog::regenerateDrawsAgain()
{
    PasswordGeneratorDialog dialog(guard);
    const QString first = dialog.password();
    part<QToolButton>(dialog, "tbRegenerate")->click();
    QVERIFY(dialog.password() != first);
}

void TestPasswordGeneratorDialog::copiesThroughTheGuard_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("copy button") << "button";
    QTest::newRow("copy keys") << "keys";
    QTest::newRow("context menu copy") << "menu";
}

// However it is copied, the password is marked as secret and cleared again by the guard.
void TestPasswordGeneratorDialog::copiesThroughTheGuard()
{
    QFETCH(QString, how);
    QApplication::clipboard()->clear();
    PasswordGeneratorDialog dialog(guard);
    auto *copy = part<QToolButton>(dialog, "tbCopy");
    QCOMPARE(copy->text(), QStringLiteral("复制"));
    QVERIFY(ViewerFixture::showsResourceIcon(copy->icon(), ":/image/clipboard-copy.png"));

    if (how == QLatin1String("button")) {
        copy->click();
    } else {
        auto *field = part<QLineEdit>(dialog, "linePassword");
        field->selectAll();
        ViewerFixture::copyFromField(field, QStringLiteral("copy"), how);
    }

    QVERIFY(ViewerFixture::clipboardHoldsGuarded(dialog.password()));
    guard.clearIfOurs();
    QVERIFY(QApplication::clipboard()->text().isEmpty());
}

void TestPasswordGeneratorDialog::wordsOfTheListRatedByTheirNumber_data()
{
    QTest::addColumn<int>("words");
    QTest::newRow("default") << 6;
    QTest::newRow("fewest") << 5;
    QTest::newRow("most") << 12;
}

// A passphrase of words is worth words × log2(list size), whatever an estimate of the typed
// words would say.
void TestPasswordGeneratorDialog::wordsOfTheListRatedByTheirNumber()
{
    QFETCH(int, words);
    const WordList list;
    PasswordGeneratorDialog dialog(guard);
    part<QRadioButton>(dialog, "rbWords")->click();
    part<QSpinBox>(dialog, "spinWords")->setValue(words);

    QCOMPARE(drawnWords(dialog, list).size(), words);
    QCOMPARE(strengthBits(dialog), qFloor(words * std::log2(double(list.words().size()))));
    QVERIFY(strengthBits(dialog) >= PasswordStrength::fairBits);
    QVERIFY(!part<QSpinBox>(dialog, "spinLength")->isVisibleTo(&dialog));
    QVERIFY(part<QToolButton>(dialog, "tbOK")->isEnabled());
    const QString first = dialog.password();
    part<QToolButton>(dialog, "tbRegenerate")->click();
    QVERIFY(dialog.password() != first);
}

void TestPasswordGeneratorDialog::charactersAgainAfterWords()
{
    PasswordGeneratorDialog dialog(guard);
    part<QRadioButton>(dialog, "rbWords")->click();
    part<QRadioButton>(dialog, "rbCharacters")->click();

    QCOMPARE(dialog.password().size(), 20);
    QCOMPARE(strengthBits(dialog), PasswordStrength::of(dialog.password()).bits());
    QVERIFY(!part<QSpinBox>(dialog, "spinWords")->isVisibleTo(&dialog));
}

// Without the list nothing is offered, and the user is told what to install.
void TestPasswordGeneratorDialog::missingWordListSaysSo()
{
    const QString missing = QStringLiteral("/nonexistent/words");
    PasswordGeneratorDialog dialog(guard, nullptr, missing);
    part<QRadioButton>(dialog, "rbWords")->click();

    QVERIFY(dialog.password().isEmpty());
    QVERIFY(!part<QToolButton>(dialog, "tbOK")->isEnabled());
    QVERIFY(!part<QToolButton>(dialog, "tbCopy")->isEnabled());
    QCOMPARE(strengthText(dialog), WordList(missing).problem());
}

QTEST_MAIN(TestPasswordGeneratorDialog)
#include "tst_passwordgeneratordialog.moc"
