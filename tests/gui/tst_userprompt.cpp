// The real question boxes: their buttons keep the order they are given under every desktop's
// button layout, the default is the one asked for, and Esc or the title bar's button answer
// only where the box has a safe answer.

#include "UserPrompt.h"
#include "VisibleBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <functional>

namespace {
// A style that lays out dialog buttons as the given desktop does.
class ButtonLayoutStyle : public QProxyStyle
{
public:
    explicit ButtonLayoutStyle(QDialogButtonBox::ButtonLayout layout) : layout(layout) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_DialogButtonLayout)
            return layout;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QDialogButtonBox::ButtonLayout layout;
};

// What the driver saw of the box, and how it ended.
struct Seen
{
    bool driven = false;
    QStringList buttons;
    QString defaultButton;
    bool openAfterEscape = false;
    bool openAfterClose = false;
};

using Ask = std::function<bool()>;
} // namespace
Q_DECLARE_METATYPE(Ask)

class TestUserPrompt : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void questionBoxes_data();
    void questionBoxes();

private:
    // Once the box shows: records it, presses Esc, then closes it by the title bar's button,
    // and if it is still open clicks its first button.
    void drive(Seen &seen, int attempt);
};

void TestUserPrompt::cleanup()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
}

void TestUserPrompt::drive(Seen &seen, int attempt)
{
    QMessageBox *box = VisibleBox::messageBox();
    if (!box) {
        if (attempt < 500)
            QTimer::singleShot(10, this, [this, &seen, attempt] { drive(seen, attempt + 1); });
        return;
    }
    seen.driven = true;
    QList<QAbstractButton *> shown = box->buttons();
    std::sort(shown.begin(), shown.end(),
              [](QAbstractButton *a, QAbstractButton *b) { return a->x() < b->x(); });
    for (QAbstractButton *button : shown)
        seen.buttons << button->text();
    seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
    QTest::keyClick(box, Qt::Key_Escape);
    seen.openAfterEscape = box->isVisible();
    if (!seen.openAfterEscape)
        return;
    box->close();
    seen.openAfterClose = box->isVisible();
    if (seen.openAfterClose)
        shown.first()->click();
}

void TestUserPrompt::questionBoxes_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<Ask>("ask");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("defaultButton");
    QTest::addColumn<bool>("closingStops");

    const Ask question = [] { return UserPrompt::question(nullptr, "删除文档", "是否要删除？"); };
    const Ask buttonsOnly = [] {
        return UserPrompt::question(nullptr, "密码", "是否要保存？", UserPrompt::ButtonsOnly);
    };
    const Ask choice = [] {
        return UserPrompt::choose(nullptr, "同步提示", "是否开始同步？", "开始同步", "取消");
    };
    const Ask discard = [] { return UserPrompt::discardChanges(nullptr, "a.txt"); };
    const Ask defaultNo = [] {
        return UserPrompt::questionDefaultNo(nullptr, "退出", "是否退出？");
    };
    const struct
    {
        const char *name;
        QDialogButtonBox::ButtonLayout layout;
    } layouts[] = {{"Windows", QDialogButtonBox::WinLayout},
                   {"macOS", QDialogButtonBox::MacLayout},
                   {"KDE", QDialogButtonBox::KdeLayout},
                   {"GNOME", QDialogButtonBox::GnomeLayout}};
    for (const auto &desktop : layouts) {
        const QByteArray name(desktop.name);
        const int layout = desktop.layout;
        QTest::newRow(name + ", question")
            << layout << question << QStringList{"是", "否"} << "是" << true;
        QTest::newRow(name + ", question closed by buttons only")
            << layout << buttonsOnly << QStringList{"是", "否"} << "是" << false;
        QTest::newRow(name + ", sync start")
            << layout << choice << QStringList{"开始同步", "取消"} << "开始同步" << false;
        QTest::newRow(name + ", discard changes")
            << layout << discard << QStringList{"放弃", "继续编辑"} << "继续编辑" << true;
        QTest::newRow(name + ", question defaulting to no")
            << layout << defaultNo << QStringList{"是", "否"} << "否" << true;
    }
}

void TestUserPrompt::questionBoxes()
{
    QFETCH(int, layout);
    QFETCH(Ask, ask);
    QFETCH(QStringList, buttons);
    QFETCH(QString, defaultButton);
    QFETCH(bool, closingStops);
    QApplication::setStyle(new ButtonLayoutStyle(QDialogButtonBox::ButtonLayout(layout)));
    Seen seen;
    QTimer::singleShot(0, this, [this, &seen] { drive(seen, 0); });

    const bool wentOn = ask();

    QVERIFY(seen.driven);
    QCOMPARE(seen.buttons, buttons);
    QCOMPARE(seen.defaultButton, defaultButton);
    QCOMPARE(seen.openAfterEscape, !closingStops);
    QCOMPARE(seen.openAfterClose, !closingStops);
    // Closed by Esc: the stopping answer; otherwise the first button was clicked.
    QCOMPARE(wentOn, !closingStops);
}

QTEST_MAIN(TestUserPrompt)
#include "tst_userprompt.moc"
