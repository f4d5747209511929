// The dialog that sets, changes or removes the master passphrase: its fields, when "确定" may
// be clicked and when it is refused, the strength shown, the question before a weak passphrase,
// and a wrong current passphrase, checked off the GUI thread.

#include "HeldWork.h"
#include "PassphraseDialog.h"
#include "PasswordStrength.h"
#include "UserPrompt.h"
#include "WordList.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QtMath>
#include <QtTest>
#include <memory>

// Drives a PassphraseDialog as a user would: shown() opens it without blocking, type() and mouse
// or key events work its widgets, which are found by object name, and the checks read back its
// labels, visibility and result. UserPrompt is shared by all tests: init() gives it a responder
// that logs each question in asked and returns answer, and cleanup() takes it away again. Tests
// with several cases read them as rows from the matching _data function; declaring Mode as a
// metatype lets it be a column there. Where a test passes a verifier, it stands in for the check
// of the current passphrase and records or delays the call.
Q_DECLARE_METATYPE(PassphraseDialog::Mode)

namespace {
const QString mismatch = QStringLiteral("两次输入的主密码不一致");

// The name must be that of a QLineEdit inside the dialog: findChild gives null otherwise, and the
// callers use the result at once. Hidden fields are found too, which fieldsOfMode relies on.
QLineEdit *field(QWidget *dialog, const char *name)
{
    return dialog->findChild<QLineEdit *>(QLatin1String(name));
}

// Reads the text whether or not the label is visible, so a check of lbError or lbStrength through
// it is about the wording alone.
QString labelText(QWidget *dialog, const char *name)
{
    return dialog->findChild<QLabel *>(QLatin1String(name))->text();
}

// Null also when the caption is not the expected one, so the single QVERIFY in fieldsOfMode covers
// both the presence and the caption of the button.
QPushButton *okButton(QWidget *dialog)
{
    auto *button = dialog->findChild<QPushButton *>(QStringLiteral("pbOK"));
    return button && button->text() == QStringLiteral("确定") ? button : nullptr;
}

// Types as a user does, key by key, into a field that is cleared first.
void type(QWidget *dialog, const char *name, const QString &text)
{
    QLineEdit *edit = field(dialog, name);
    // An empty text sends no keys, so type() with "" just leaves the field cleared. The table rows
    // use this for "nothing typed".
    edit->clear();
    QTest::keyClicks(edit, text);
}

// show() returns at once, unlike exec(), so the test goes on to send input itself. The dialog has
// no parent and belongs to the returned pointer alone. A QDialog's result is Rejected from the
// start, which is why tests pair result() with isVisible() to tell a refusal from a dialog that
// was closed. With the default empty verifier any current passphrase is expected to pass:
// okEnabled has "old" accepted that way.
std::unique_ptr<PassphraseDialog> shown(PassphraseDialog::Mode mode,
                                        PassphraseDialog::Verifier verifier = {},
                                        const QString &wordList = WordList::systemPath)
{
    auto dialog = std::make_unique<PassphraseDialog>(mode, std::move(verifier), nullptr, wordList);
    dialog->show();
    return dialog;
}
} // namespace

// QtTest runs the private slots in the order declared. A slot whose name ends in _data is not a
// test but fills the table for its namesake, and init() and cleanup() run around every row of such
// a table, not just once per test function.
class TestPassphraseDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fieldsOfMode_data();
    void fieldsOfMode();
    void okEnabled_data();
    void okEnabled();
    void emptyNewPassphraseRefusedInline();
    void weakPassphraseAsksFirst_data();
    void weakPassphraseAsksFirst();
    void mismatchShownInline_data();
    void mismatchShownInline();
    void strengthFollowsTyping_data();
    void strengthFollowsTyping();
    void setModeAccepts();
    void removeModeAsksOnlyTheCurrent();
    void wrongCurrentPassphraseStaysOpen();
    void currentPassphraseCheckedOffTheGuiThread();
    void cancelRejects();
    void drawnWordsFillBothFieldsAndShow_data();
    void drawnWordsFillBothFieldsAndShow();
    void editedWordsAreRatedAsTyped();
    void missingWordListSaysSo();

private:
    // Questions in the order they came, filled by the responder of init() and emptied before every
    // row, so a count of 1 means one question in that row.
    QList<UserPrompt::Request> asked;
    QString answer; // to every question
};

// Questions are answered "是" unless a test says otherwise.
void TestPassphraseDialog::init()
{
    asked.clear();
    answer = UserPrompt::yes;
    // The responder reads answer when a question comes, not when it is installed, so a test may
    // still change it after init(). It holds this, so it must not stay in UserPrompt once the test
    // object is gone.
    UserPrompt::setResponder([this](const UserPrompt::Request &request) {
        asked << request;
        return answer;
    });
}

void TestPassphraseDialog::cleanup()
{
    // Runs after a failed test as well, so no responder is carried over from a test that returned
    // early.
    UserPrompt::setResponder({});
}

void TestPassphraseDialog::fieldsOfMode_data()
{
    QTest::addColumn<PassphraseDialog::Mode>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("asksCurrent");
    QTest::addColumn<bool>("asksNew");
    QTest::newRow("set") << PassphraseDialog::SetPassphrase << "设置主密码" << false << true;
    QTest::newRow("change") << PassphraseDialog::ChangePassphrase << "更改主密码" << true << true;
    QTest::newRow("remove") << PassphraseDialog::RemovePassphrase << "取消主密码" << true << false;
}

// Every passphrase field is masked; changing and removing ask for the current one, and a new
// one comes with the warning that it cannot be recovered.
void TestPassphraseDialog::fieldsOfMode()
{
    QFETCH(PassphraseDialog::Mode, mode);
    QFETCH(QString, title);
    QFETCH(bool, asksCurrent);
    QFETCH(bool, asksNew);
    const auto dialog = shown(mode);
    QCOMPARE(dialog->windowTitle(), title);
    // isVisible() is true just when the window itself is shown too, so these checks depend on
    // shown() having called show().
    QCOMPARE(field(dialog.get(), "edCurrent")->isVisible(), asksCurrent);
    for (const char *name : {"edNew", "edRepeat"})
        QCOMPARE(field(dialog.get(), name)->isVisible(), asksNew);
    QCOMPARE(labelText(dialog.get(), "lbCurrent"), QStringLiteral("当前主密码"));
    QCOMPARE(labelText(dialog.get(), "lbNew"), QStringLiteral("新主密码"));
    QCOMPARE(labelText(dialog.get(), "lbRepeat"), QStringLiteral("再次输入新主密码"));
    const auto *warning = dialog->findChild<QLabel *>(QStringLiteral("lbWarning"));
    QCOMPARE(warning->isVisible(), asksNew);
    QCOMPARE(warning->text(), QStringLiteral("忘记主密码将无法打开保险箱，也无法找回。"));
    // Checked in each mode for all three fields, including those the mode hides.
    for (const char *name : {"edCurrent", "edNew", "edRepeat"})
        QCOMPARE(field(dialog.get(), name)->echoMode(), QLineEdit::Password);
    QVERIFY(okButton(dialog.get()));
}

// There is no row for a current passphrase with both new fields empty;
// emptyNewPassphraseRefusedInline deals with that state.
void TestPassphraseDialog::okEnabled_data()
{
    QTest::addColumn<PassphraseDialog::Mode>("mode");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("enabled");
    const auto set = PassphraseDialog::SetPassphrase;
    const auto change = PassphraseDialog::ChangePassphrase;
    const auto remove = PassphraseDialog::RemovePassphrase;
    QTest::newRow("set: nothing typed") << set << ""
                                        << ""
                                        << "" << false;
    // "Tiger-42" counts as weak, so this row is accepted only because init() has set the answer to
    // "是".
    QTest::newRow("set: both match") << set << ""
                                     << "Tiger-42"
                                     << "Tiger-42" << true;
    QTest::newRow("set: second differs") << set << ""
                                         << "Tiger-42"
                                         << "Tiger-43" << false;
    QTest::newRow("set: second missing") << set << ""
                                         << "Tiger-42"
                                         << "" << false;
    QTest::newRow("set: first missing") << set << ""
                                        << ""
                                        << "Tiger-42" << false;
    QTest::newRow("change: both new match") << change << "old"
                                            << "Tiger-42"
                                            << "Tiger-42" << true;
    // The two differ in the case of one letter, so the comparison has to be case-sensitive.
    QTest::newRow("change: second differs") << change << "old"
                                            << "Tiger-42"
                                            << "tiger-42" << false;
    QTest::newRow("change: second missing") << change << "old"
                                            << "Tiger-42"
                                            << "" << false;
    // Matching new passphrases are not enough here: the empty current field alone keeps the button
    // disabled.
    QTest::newRow("change: no current passphrase") << change << ""
                                                   << "Tiger-42"
                                                   << "Tiger-42" << false;
    QTest::newRow("remove: current passphrase") << remove << "old"
                                                << ""
                                                << "" << true;
    QTest::newRow("remove: nothing typed") << remove << ""
                                           << ""
                                           << "" << false;
}

void TestPassphraseDialog::okEnabled()
{
    QFETCH(PassphraseDialog::Mode, mode);
    QFETCH(QString, current);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, enabled);
    const auto dialog = shown(mode);
    type(dialog.get(), "edCurrent", current);
    type(dialog.get(), "edNew", first);
    type(dialog.get(), "edRepeat", second);
    QCOMPARE(okButton(dialog.get())->isEnabled(), enabled);
    // A line edit passes Return on to its dialog, which clicks the default button if that is
    // enabled. So this checks that the keyboard cannot get past a disabled button, also in remove
    // mode, where edRepeat is hidden but still receives the key.
    QTest::keyClick(field(dialog.get(), "edRepeat"), Qt::Key_Return);
    QCOMPARE(dialog->result(), enabled ? int(QDialog::Accepted) : int(QDialog::Rejected));
    // Tells the refused rows apart from a cancelled dialog: in "remove: nothing typed" the result
    // is Rejected either way, but the dialog must still be open.
    QCOMPARE(dialog->isVisible(), !enabled);
}

// One Enter after the current passphrase must not remove it: empty new fields are refused
// with the way to remove it, before the current passphrase is even checked.
void TestPassphraseDialog::emptyNewPassphraseRefusedInline()
{
    // Declared before the dialog because the verifier refers to it, and so it outlives the dialog.
    int checks = 0;
    const auto dialog = shown(PassphraseDialog::ChangePassphrase, [&](const QString &) {
        ++checks;
        return true;
    });
    type(dialog.get(), "edCurrent", QStringLiteral("old-one"));
    QTest::keyClick(field(dialog.get(), "edCurrent"), Qt::Key_Return);

    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QCOMPARE(labelText(dialog.get(), "lbError"),
             QStringLiteral("请输入新主密码。要取消主密码，请使用“取消主密码”。"));
    // The verifier would have said yes, so a dialog that checked first would show up here as 1.
    QCOMPARE(checks, 0);
    QVERIFY(asked.isEmpty());
}

// An empty answer stands for "否". The rows that expect no question use it too: should one be asked
// after all, the dialog would stay open and the row would fail.
void TestPassphraseDialog::weakPassphraseAsksFirst_data()
{
    QTest::addColumn<PassphraseDialog::Mode>("mode");
    QTest::addColumn<QString>("passphrase");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("taken");
    const auto set = PassphraseDialog::SetPassphrase;
    const auto change = PassphraseDialog::ChangePassphrase;
    QTest::newRow("weak, 是") << set << "Tiger-42" << UserPrompt::yes << true << true;
    QTest::newRow("weak, 否") << set << "Tiger-42"
                              << "" << true << false;
    QTest::newRow("weak new one, 否") << change << "abcdefgh"
                                      << "" << true << false;
    // Upper case, lower case, digit and symbol are all present, yet the question is still
    // expected: variety of characters alone does not make a passphrase strong.
    QTest::newRow("weak for all four classes") << set << "Correct-Horse-9"
                                               << "" << true << false;
    // The same text is 68.9 bits in strengthFollowsTyping, rounded up in this row's name but shown
    // there as 68. That is medium, and medium passes without a question.
    QTest::newRow("69 bits") << set << "Lanzhou-Drachen-27"
                             << "" << false << true;
    QTest::newRow("strong") << change << "kP7#vQ2!xM9$"
                            << "" << false << true;
}

// Under 60 bits by the estimate the user confirms the passphrase; "否", the default, keeps the
// dialog open to type another.
void TestPassphraseDialog::weakPassphraseAsksFirst()
{
    QFETCH(PassphraseDialog::Mode, mode);
    QFETCH(QString, passphrase);
    QFETCH(QString, answer);
    QFETCH(bool, asks);
    QFETCH(bool, taken);
    // QFETCH has made a local variable called answer that hides the member, and the responder
    // reads the member.
    this->answer = answer;
    const auto dialog = shown(mode);
    // Typed for set mode too, where the field is hidden, so that one body serves both modes; only
    // change mode needs it.
    type(dialog.get(), "edCurrent", QStringLiteral("old-one"));
    type(dialog.get(), "edNew", passphrase);
    type(dialog.get(), "edRepeat", passphrase);
    QTest::mouseClick(okButton(dialog.get()), Qt::LeftButton);

    // QCOMPARE leaves the function on failure, so asked.first() below is reached only when there
    // is a first entry.
    QCOMPARE(asked.size(), asks ? 1 : 0);
    if (asks) {
        QCOMPARE(asked.first().kind, UserPrompt::Question);
        QCOMPARE(asked.first().text, QStringLiteral("主密码较弱，仍要使用吗？"));
        // Pressing Enter without reading must not accept a weak passphrase, so the default has to
        // be the answer that stops.
        QVERIFY(asked.first().stopIsDefault);
    }
    QCOMPARE(dialog->result(), taken ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(dialog->isVisible(), !taken);
}

// The rule behind the rows: a message appears once the second field holds something that differs
// from the first. An empty second field is not yet a mistake, while an empty first field beside a
// filled second one is.
void TestPassphraseDialog::mismatchShownInline_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("message");
    QTest::newRow("second still empty") << "Tiger-42"
                                        << "" << QString();
    QTest::newRow("second differs") << "Tiger-42"
                                    << "Tiger" << mismatch;
    QTest::newRow("first empty") << ""
                                 << "Tiger-42" << mismatch;
    QTest::newRow("both match") << "Tiger-42"
                                << "Tiger-42" << QString();
}

// Then mending the second field takes the message away.
void TestPassphraseDialog::mismatchShownInline()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, message);
    const auto dialog = shown(PassphraseDialog::SetPassphrase);
    type(dialog.get(), "edNew", first);
    type(dialog.get(), "edRepeat", second);
    QCOMPARE(labelText(dialog.get(), "lbError"), message);
    QVERIFY(dialog->isVisible());
    // In the row "first empty" this types nothing and so clears the second field; both are then
    // empty, and the message must go there as well.
    type(dialog.get(), "edRepeat", first);
    QCOMPARE(labelText(dialog.get(), "lbError"), QString());
}

void TestPassphraseDialog::strengthFollowsTyping_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("strength");
    QTest::newRow("nothing") << ""
                             << "";
    // Whole bits rounded down, as every meter shows them.
    QTest::newRow("short lower case, 2.6 bits") << "abc"
                                                << "强度：弱（约 2 位）";
    QTest::newRow("a common word with digits, 12.7 bits") << "Passw0rd12"
                                                          << "强度：弱（约 12 位）";
    QTest::newRow("words and a number, 68.9 bits") << "Lanzhou-Drachen-27"
                                                   << "强度：中（约 68 位）";
    QTest::newRow("random, 76 bits") << "kP7#vQ2!xM9$"
                                     << "强度：强（约 76 位）";
    // The check-up calls this one weak, and so does the meter now.
    QTest::newRow("words and a number, 57 bits") << "GreenTea-River-42"
                                                 << "强度：弱（约 57 位）";
}

// The estimate is of the text typed: typing on changes it, clearing the field empties it.
void TestPassphraseDialog::strengthFollowsTyping()
{
    QFETCH(QString, typed);
    QFETCH(QString, strength);
    const auto dialog = shown(PassphraseDialog::SetPassphrase);
    // Fills the label first. In the row "nothing" the next call only clears the field, so without
    // this step the label would be empty from the start and the row would prove nothing.
    type(dialog.get(), "edNew", QStringLiteral("x"));
    type(dialog.get(), "edNew", typed);
    QCOMPARE(labelText(dialog.get(), "lbStrength"), strength);
}

void TestPassphraseDialog::setModeAccepts()
{
    const auto dialog = shown(PassphraseDialog::SetPassphrase);
    type(dialog.get(), "edNew", QStringLiteral("Tiger-42"));
    type(dialog.get(), "edRepeat", QStringLiteral("Tiger-42"));
    // The passphrase is weak, so the "是" set by init() is needed for the dialog to be accepted.
    QTest::mouseClick(okButton(dialog.get()), Qt::LeftButton);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(dialog->newPassphrase(), QStringLiteral("Tiger-42"));
    // A null and an empty QString compare equal, so this holds for either.
    QCOMPARE(dialog->currentPassphrase(), QString());
}

void TestPassphraseDialog::removeModeAsksOnlyTheCurrent()
{
    const auto dialog = shown(PassphraseDialog::RemovePassphrase,
                              [](const QString &text) { return text == QLatin1String("old-one"); });
    type(dialog.get(), "edCurrent", QStringLiteral("old-one"));
    QTest::keyClick(field(dialog.get(), "edCurrent"), Qt::Key_Return);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(dialog->currentPassphrase(), QStringLiteral("old-one"));
    QCOMPARE(dialog->newPassphrase(), QString());
    // Removal has no new passphrase to rate, so there is nothing to ask about.
    QVERIFY(asked.isEmpty());
}

// The current passphrase is checked on "确定" only; a wrong one is cleared for another try and
// the new ones stay as typed.
void TestPassphraseDialog::wrongCurrentPassphraseStaysOpen()
{
    // Collects each text the verifier is given, in order. A check made while typing would leave
    // partial texts such as "old-t" in the list and fail the comparison at the end.
    QStringList tried;
    const auto dialog = shown(PassphraseDialog::ChangePassphrase, [&](const QString &text) {
        tried << text;
        return text == QLatin1String("old-one");
    });
    type(dialog.get(), "edCurrent", QStringLiteral("old-two"));
    type(dialog.get(), "edNew", QStringLiteral("Tiger-42"));
    type(dialog.get(), "edRepeat", QStringLiteral("Tiger-42"));
    QTest::mouseClick(okButton(dialog.get()), Qt::LeftButton);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    // Compared straight after the click, so the click must not return before the check has
    // finished, although the check runs on another thread.
    QCOMPARE(labelText(dialog.get(), "lbError"), QStringLiteral("当前主密码不正确"));
    QCOMPARE(field(dialog.get(), "edCurrent")->text(), QString());
    QCOMPARE(field(dialog.get(), "edNew")->text(), QStringLiteral("Tiger-42"));

    // Only the current passphrase is typed again; the acceptance below therefore rests on the new
    // ones having been kept.
    type(dialog.get(), "edCurrent", QStringLiteral("old-one"));
    QTest::mouseClick(okButton(dialog.get()), Qt::LeftButton);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(tried, (QStringList{"old-two", "old-one"}));
    QCOMPARE(dialog->currentPassphrase(), QStringLiteral("old-one"));
    QCOMPARE(dialog->newPassphrase(), QStringLiteral("Tiger-42"));
}

// Checking the current passphrase derives its key: meanwhile the dialog takes no input and
// cannot be left.
void TestPassphraseDialog::currentPassphraseCheckedOffTheGuiThread()
{
    // The verifier needs held, and held needs the dialog that owns the verifier. Declaring the
    // pointer first, empty, and capturing it by reference breaks the circle; it must be filled
    // before "确定" is clicked, since the verifier uses it at once.
    std::unique_ptr<HeldWork> held;
    const auto dialog = shown(PassphraseDialog::ChangePassphrase, [&held](const QString &) {
        held->hold();
        return true;
    });
    type(dialog.get(), "edCurrent", QStringLiteral("old-one"));
    type(dialog.get(), "edNew", QStringLiteral("Tiger-42"));
    type(dialog.get(), "edRepeat", QStringLiteral("Tiger-42"));
    // Both start with the value that fails, so the test cannot pass unless the function given to
    // HeldWork has run.
    bool inputTaken = true;
    bool stayedOpen = false;
    held = std::make_unique<HeldWork>([&] {
        inputTaken = dialog->isEnabled();
        // Escape and close() are two separate ways out of a dialog, and both must be without
        // effect; visibility is read after the two attempts.
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        dialog->close();
        stayedOpen = dialog->isVisible();
    });

    QTest::mouseClick(okButton(dialog.get()), Qt::LeftButton);

    QVERIFY(held->looked());
    QVERIFY(held->heldOffGuiThread());
    QVERIFY(!inputTaken);
    QVERIFY(stayedOpen);
    // The block on input has to end with the check, even though the dialog has been accepted by
    // now.
    QVERIFY(dialog->isEnabled());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
}

void TestPassphraseDialog::cancelRejects()
{
    int checks = 0;
    const auto dialog = shown(PassphraseDialog::ChangePassphrase, [&](const QString &) {
        ++checks;
        return true;
    });
    type(dialog.get(), "edCurrent", QStringLiteral("old-one"));
    dialog->findChild<QPushButton *>(QStringLiteral("pbCancel"))->click();
    // This is the real proof of the cancel: the result was Rejected before the click as well.
    QVERIFY(!dialog->isVisible());
    QCOMPARE(checks, 0);
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
}

void TestPassphraseDialog::drawnWordsFillBothFieldsAndShow_data()
{
    QTest::addColumn<PassphraseDialog::Mode>("mode");
    QTest::newRow("set") << PassphraseDialog::SetPassphrase;
    QTest::newRow("change") << PassphraseDialog::ChangePassphrase;
}

// The words are shown so that the user can write them down, rated by how they were drawn
// (6 words of the list), and taken without the question about a weak passphrase.
void TestPassphraseDialog::drawnWordsFillBothFieldsAndShow()
{
    // The list read here must be the one the dialog draws from, or a drawn word could be missing
    // from known. The dialog gets the default path of shown(), so the test needs that list on the
    // machine.
    QFETCH(PassphraseDialog::Mode, mode);
    const WordList list;
    const QSet<QString> known(list.words().cbegin(), list.words().cend());
    const auto dialog = shown(mode);
    // Change mode keeps "确定" disabled without a current passphrase, and the click at the end would
    // do nothing.
    type(dialog.get(), "edCurrent", QStringLiteral("old-one"));

    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pbWords")), Qt::LeftButton);

    const QString drawn = field(dialog.get(), "edNew")->text();
    // Six parts come out only if no word of the list contains a hyphen itself, because the hyphen
    // is the separator.
    const QStringList words = drawn.split('-');
    QCOMPARE(words.size(), 6);
    for (const QString &word : words)
        QVERIFY2(known.contains(word), qPrintable(drawn));
    QCOMPARE(field(dialog.get(), "edRepeat")->text(), drawn);
    QCOMPARE(field(dialog.get(), "edNew")->echoMode(), QLineEdit::Normal);
    // The bits of independent draws add up, so the rating is six times that of one word, not an
    // estimate from the letters as for typed text.
    QCOMPARE(labelText(dialog.get(), "lbStrength"),
             QStringLiteral("强度：") + PasswordStrength(6 * list.bitsPerWord()).text());
    // With the limit at 60 bits, a word must bring at least 10, as 6 × 10 = 60. A list with 9.5
    // bits a word would give 57 and fail here.
    QVERIFY(!PasswordStrength(6 * list.bitsPerWord()).isWeak());
    QTest::mouseClick(okButton(dialog.get()), Qt::LeftButton);
    QVERIFY(asked.isEmpty());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(dialog->newPassphrase(), drawn);
}

// Once the user types over the words they are a typed passphrase again: masked and estimated.
void TestPassphraseDialog::editedWordsAreRatedAsTyped()
{
    const auto dialog = shown(PassphraseDialog::SetPassphrase);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pbWords")), Qt::LeftButton);
    QLineEdit *edNew = field(dialog.get(), "edNew");
    // Moves the cursor to the end without selecting, so Backspace takes away one letter and nearly
    // all of the drawn text remains. Even so small an edit must end the special rating.
    edNew->end(false);
    QTest::keyClick(edNew, Qt::Key_Backspace);

    QCOMPARE(edNew->echoMode(), QLineEdit::Password);
    // The expected text is worked out from what is left in the field, since the words differ from
    // run to run.
    QCOMPARE(labelText(dialog.get(), "lbStrength"),
             QStringLiteral("强度：") + PasswordStrength::of(edNew->text()).text());
}

void TestPassphraseDialog::missingWordListSaysSo()
{
    const QString missing = QStringLiteral("/nonexistent/words");
    const auto dialog = shown(PassphraseDialog::SetPassphrase, {}, missing);
    // Gives the failed draw something it could destroy: the text and its masking must both be as
    // before.
    type(dialog.get(), "edNew", QStringLiteral("typed"));

    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pbWords")), Qt::LeftButton);

    // The expected message comes from a second WordList on the same path, so this checks that the
    // dialog passes the problem on unchanged, whatever its wording.
    QCOMPARE(labelText(dialog.get(), "lbError"), WordList(missing).problem());
    QVERIFY(labelText(dialog.get(), "lbError").contains(QStringLiteral("wamerican")));
    QCOMPARE(field(dialog.get(), "edNew")->text(), QStringLiteral("typed"));
    QCOMPARE(field(dialog.get(), "edNew")->echoMode(), QLineEdit::Password);
}

// Supplies main() with the QApplication that widgets need. The class with Q_OBJECT is declared in
// this .cpp, so the moc output has to be included after it.
QTEST_MAIN(TestPassphraseDialog)
#include "tst_passphrasedialog.moc"
