// The generator form: a fresh password for every change of the options, and its strength.

#include "ClipboardGuard.h"
#include "PasswordGenerator.h"
#include "PasswordGeneratorDialog.h"
#include "ViewerFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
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

// The bits of "强度：N 位"; -1 when the label says something else.
int strengthBits(const QDialog &dialog)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^强度：(\\d+) 位$")).match(strengthText(dialog));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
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

QTEST_MAIN(TestPasswordGeneratorDialog)
#include "tst_passwordgeneratordialog.moc"
