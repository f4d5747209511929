#ifndef VIEWERFIXTURE_H
#define VIEWERFIXTURE_H

#include "TestPictures.h"
#include "UserPrompt.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class ItemStore;

class QIcon;
class QLineEdit;

// Real archive files in the vault folder beside the test, and helpers to look into them.
namespace ViewerFixture {
extern const QString key;

// A new, empty archive file; its full path.
QString createArchive();
// The archive opened as the catalogue opens it for the viewers, under withKey.
std::shared_ptr<ItemStore> storeOf(const QString &archive, const QString &withKey = key);
// First column of the first row of a query; invalid when there is none.
QVariant queryValue(const QString &archive, const QString &sql);
void runSql(const QString &archive, const QString &sql);
// Makes SQLite refuse every `operation` ("insert", "update", "delete") on `table` while the
// archive opens and reads as usual, as happens with a read-only or locked file.
void refuseWrites(const QString &archive, const QString &operation, const QString &table);
void allowWrites(const QString &archive);
// Puts every stored time far back, so that a rewrite shows in them.
void ageTimes(const QString &archive);

using TestPictures::encoded;
// A picture with a differently coloured quadrant in each corner, so turns can be told apart.
QImage quadrantPicture(const QSize &size);
// Corner colours clockwise from the top left.
QList<QRgb> cornerColours(const QImage &image);
// The colours as seen after turning the picture clockwise by quarter turns.
QList<QRgb> turnedCorners(const QList<QRgb> &corners, int quarterTurns);

bool showsResourceIcon(const QIcon &icon, const QString &resource);

// True when the clipboard holds text as the clipboard guard puts it there: marked as secret.
bool clipboardHoldsGuarded(const QString &text);
// Copies or cuts from a line edit as the user would: "keys" presses the standard shortcut,
// "menu" picks the entry from the line edit's context menu. operation: "copy" or "cut".
void copyFromField(QLineEdit *field, const QString &operation, const QString &how);
} // namespace ViewerFixture

// Answers the prompts from a script and records every request. Questions and file dialogs
// take the answers in order; once they run out, questions get "否" and file dialogs a cancel.
class PromptScript
{
public:
    QStringList answers;
    QList<UserPrompt::Request> requests;

    void install();
    // "critical <title>: <text>" or "information <title>: <text>", in order.
    QStringList messages() const;
    QList<UserPrompt::Request> requestsOf(UserPrompt::Kind kind) const;
};

#endif // VIEWERFIXTURE_H
