#ifndef CLIPBOARDGUARD_H
#define CLIPBOARDGUARD_H

#include "KeyedHash.h"

#include <QByteArray>
#include <QClipboard>
#include <QObject>

class QTimer;

// Puts passwords on the clipboard for a short while only. A copied password is marked for
// clipboard managers as secret and cleared after the configured time, or when the guard goes
// (the program's, at shutdown), from the clipboard and the X11 primary selection
// wherever they still hold it, marked or not: anything else the user copied since stays. Only
// a keyed hash of the password is kept to recognise it, useless against a dictionary.
class ClipboardGuard : public QObject
{
    Q_OBJECT
public:
    explicit ClipboardGuard(QObject *parent = nullptr);
    ~ClipboardGuard() override;

    // False (with a notice) for an empty password.
    bool copySecret(const QString &secret);
    // The same for what the notice names otherwise ("账号", "验证码").
    bool copyNamedSecret(const QString &secret, const QString &name);
    void clearIfOurs();

    static const char *const secretHintFormat;

signals:
    // For a status bar: the text and how long to show it in milliseconds (0: until replaced);
    // an empty text withdraws the last notice.
    void notice(const QString &text, int timeout);

private:
    bool holds(QClipboard::Mode mode) const;
    bool holdsSecret() const;
    void clearOnTime();
    void forgetIfReplaced();

    QTimer *clearTimer;
    KeyedHash secretHashing;
    QByteArray secretHash;
};

#endif // CLIPBOARDGUARD_H
