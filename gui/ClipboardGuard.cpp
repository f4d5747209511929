/*
 * Copies a secret to the clipboard, keeps a keyed hash of it and starts a single-shot timer. The
 * hash is the state everything turns on: while it is set, a secret is out and the timer runs;
 * whatever ends the watch empties it and stops the timer. That happens when the time is up, on
 * destruction, on clearIfOurs(), or when a clipboard change shows that the text is gone from both
 * clipboard and selection.
 */
#include "ClipboardGuard.h"

#include "Settings.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

namespace {
const int clearedNoticeMs = 5000;
} // namespace

// KDE's clipboard manager, and those following it, keep no history of data marked this way.
const char *const ClipboardGuard::secretHintFormat = "x-kde-passwordManagerHint";

ClipboardGuard::ClipboardGuard(QObject *parent) : QObject(parent), clearTimer(new QTimer(this))
{
    clearTimer->setSingleShot(true);
    connect(clearTimer, &QTimer::timeout, this, &ClipboardGuard::clearOnTime);
    for (auto changed : {&QClipboard::dataChanged, &QClipboard::selectionChanged})
        connect(QGuiApplication::clipboard(), changed, this, &ClipboardGuard::forgetIfReplaced);
}

ClipboardGuard::~ClipboardGuard()
{
    clearIfOurs();
}

bool ClipboardGuard::copySecret(const QString &secret)
{
    return copyNamedSecret(secret, QStringLiteral("密码"));
}

bool ClipboardGuard::copyNamedSecret(const QString &secret, const QString &name)
{
    if (secret.isEmpty()) {
        emit notice(QStringLiteral("%1为空，没有复制").arg(name), clearedNoticeMs);
        return false;
    }
    auto *data = new QMimeData;
    data->setText(secret);
    data->setData(QLatin1String(secretHintFormat), QByteArrayLiteral("secret"));
    // Set before the clipboard changes: the change signal runs forgetIfReplaced, which would
    // compare the new text with the previous secret's hash and drop the watch.
    secretHash = secretHashing.of({secret});
    QGuiApplication::clipboard()->setMimeData(data);
    const int delayMs = Settings::clipboardClearSeconds() * 1000;
    // Starting a running timer restarts it, so a second copy gets the full delay: 30 seconds make
    // 30000 ms from now, the same moment the notice names.
    clearTimer->start(delayMs);
    emit notice(QStringLiteral("%1已复制到剪贴板，将于 %2 自动清除")
                    .arg(name, QDateTime::currentDateTime().addMSecs(delayMs).toString(
                                   QStringLiteral("HH:mm:ss"))),
                delayMs);
    return true;
}

// By the text alone: a clipboard manager may offer our copy again without the hint, and the
// same password copied elsewhere is no less the password.
bool ClipboardGuard::holds(QClipboard::Mode mode) const
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    if (secretHash.isEmpty() || (mode == QClipboard::Selection && !clipboard->supportsSelection()))
        return false;
    return secretHashing.of({clipboard->text(mode)}) == secretHash;
}

bool ClipboardGuard::holdsSecret() const
{
    return holds(QClipboard::Clipboard) || holds(QClipboard::Selection);
}

void ClipboardGuard::clearIfOurs()
{
    // Both places are asked before the hash goes, because holds() answers false without it.
    const bool inClipboard = holds(QClipboard::Clipboard);
    const bool inSelection = holds(QClipboard::Selection);
    // Forgotten first: clearing announces a change of the clipboard.
    secretHash.clear();
    clearTimer->stop();
    if (inClipboard)
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    if (inSelection)
        QGuiApplication::clipboard()->clear(QClipboard::Selection);
}

void ClipboardGuard::clearOnTime()
{
    // Asked first, as clearIfOurs() empties the hash. If the text was already gone, the empty
    // notice just withdraws the earlier one.
    const bool cleared = holdsSecret();
    clearIfOurs();
    emit notice(cleared ? QStringLiteral("剪贴板中的密码已清除") : QString(),
                cleared ? clearedNoticeMs : 0);
}

void ClipboardGuard::forgetIfReplaced()
{
    // One remaining copy, in either place, keeps the hash and the timer. Our own clearing ends
    // here as well, its hash being empty already.
    if (secretHash.isEmpty() || holdsSecret())
        return;
    secretHash.clear();
    clearTimer->stop();
    emit notice(QString(), 0);
}
