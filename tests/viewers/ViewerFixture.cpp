/*
 * Gives the viewer tests a real archive on disk, a direct SQL path into it, reference pictures and
 * scripted answers to prompts. createArchive comes first; the SQL helpers then open the file by
 * path under the shared key for the length of one call, without going through the ItemStore that
 * the viewers use. Helpers that check with QVERIFY leave just themselves on failure, so the
 * calling test runs on with the failure recorded. PromptScript stands in for the user: once
 * installed, it logs requests and hands out answers in order.
 */
#include "ViewerFixture.h"

#include "ArchiveFileName.h"
#include "ArchiveFormat.h"
#include "ClipboardGuard.h"
#include "ItemStore.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "StorageFolders.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTest>

namespace ViewerFixture {
const QString key = QStringLiteral("Tx4hW");

QString createArchive()
{
    QDir().mkpath(StorageFolders::vaultFolder());
    const QString path =
        StorageFolders::vaultFolder() + QLatin1Char('/') + ArchiveFileName::fresh();
    // QVERIFY needs a function that returns nothing, so a failure here ends the whole test program
    // instead.
    if (!ArchiveFormat::create(path, key, QStringLiteral("测试"), QStringLiteral("password")))
        qFatal("cannot create the test archive");
    return path;
}

std::shared_ptr<ItemStore> storeOf(const QString &archive, const QString &withKey)
{
    return std::make_shared<ItemStore>(archive, withKey);
}

// A failed open, a failed statement and an empty result all give an invalid QVariant, which
// toInt() turns into 0.
QVariant queryValue(const QString &archive, const QString &sql)
{
    SqliteDatabase database;
    if (!database.open(archive, key))
        return QVariant();
    // Declared after the database it points to, so it is destroyed first.
    SqliteWrapper wrapper(&database);
    if (!wrapper.execute(sql) || !wrapper.next())
        return QVariant();
    return wrapper.value(0);
}

void runSql(const QString &archive, const QString &sql)
{
    SqliteDatabase database;
    QVERIFY(database.open(archive, key));
    SqliteWrapper wrapper(&database);
    QVERIFY2(wrapper.execute(sql), qPrintable(wrapper.lastError()));
    wrapper.next();
}

void refuseWrites(const QString &archive, const QString &operation, const QString &table)
{
    // SQLite fires the trigger per affected row, before the change: a statement that matches no
    // row is not refused. For "delete" on ItemLists the trigger is named refuse_delete_ItemLists.
    runSql(archive, QStringLiteral("create trigger refuse_%1_%2 before %1 on %2 "
                                   "begin select raise(abort, 'refused'); end")
                        .arg(operation, table));
    QVERIFY(queryValue(archive, QStringLiteral("select count(*) from sqlite_master "
                                               "where type='trigger'"))
                .toInt() > 0);
}

void allowWrites(const QString &archive)
{
    SqliteDatabase database;
    QVERIFY(database.open(archive, key));
    SqliteWrapper wrapper(&database);
    QStringList triggers;
    QVERIFY(wrapper.execute(QStringLiteral("select name from sqlite_master where type='trigger'")));
    // The same wrapper runs the drops below, so the names are read to the end first.
    while (wrapper.next())
        triggers.append(wrapper.value(0).toString());
    for (const QString &trigger : triggers)
        QVERIFY(wrapper.execute(QStringLiteral("drop trigger ") + trigger));
}

void ageTimes(const QString &archive)
{
    runSql(archive, QStringLiteral("update archivesInfo set LastTime='2011-02-03 04:05:06'"));
    runSql(archive, QStringLiteral("update ItemLists set LastTime='2011-02-03 04:05:06'"));
}

QImage quadrantPicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int halfWidth = size.width() / 2;
    const int halfHeight = size.height() / 2;
    painter.fillRect(0, 0, halfWidth, halfHeight, Qt::red);
    // The right and lower quadrants take the odd pixel: a width of 61 splits into 30 and 31. The
    // four together cover the whole image, whose memory starts out uninitialised.
    painter.fillRect(halfWidth, 0, size.width() - halfWidth, halfHeight, Qt::green);
    painter.fillRect(halfWidth, halfHeight, size.width() - halfWidth, size.height() - halfHeight,
                     Qt::blue);
    painter.fillRect(0, halfHeight, halfWidth, size.height() - halfHeight, Qt::yellow);
    return image;
}

QList<QRgb> cornerColours(const QImage &image)
{
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    return {image.pixel(0, 0), image.pixel(right, 0), image.pixel(right, bottom),
            image.pixel(0, bottom)};
}

QList<QRgb> turnedCorners(const QList<QRgb> &corners, int quarterTurns)
{
    QList<QRgb> turned;
    // One clockwise turn brings the old bottom left to the top left: for corner 0 the index is (0
    // - 1 + 4) % 4 = 3. Adding 4 keeps the index from going negative.
    for (int corner = 0; corner < 4; ++corner)
        turned.append(corners.at((corner - quarterTurns % 4 + 4) % 4));
    return turned;
}

bool showsResourceIcon(const QIcon &icon, const QString &resource)
{
    const QSize side(24, 24);
    const QImage expected = QIcon(resource).pixmap(side).toImage();
    // Without the null check, a missing resource would match an icon that is just as empty.
    return !expected.isNull() && icon.pixmap(side).toImage() == expected;
}
bool clipboardHoldsGuarded(const QString &text)
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    return data && data->text() == text &&
           data->data(QLatin1String(ClipboardGuard::secretHintFormat)) == "secret";
}

void copyFromField(QLineEdit *field, const QString &operation, const QString &how)
{
    const bool copy = operation == QLatin1String("copy");
    if (how == QLatin1String("keys")) {
        QTest::keySequence(field, copy ? QKeySequence::Copy : QKeySequence::Cut);
        return;
    }
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(2, 2),
                              field->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(field, &request);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    // The entries' untranslated texts, as no translator is installed here.
    const QString entry = copy ? QStringLiteral("&Copy") : QStringLiteral("Cu&t");
    for (QAction *action : menu->actions()) {
        // Qt may append a tab and the shortcut to the entry's text, so only its start is compared.
        if (action->text().startsWith(entry))
            action->trigger();
    }
    menu->close();
}
} // namespace ViewerFixture

void PromptScript::install()
{
    // The responder keeps a pointer to this script, which must stay alive until another responder
    // is set.
    UserPrompt::setResponder([this](const UserPrompt::Request &request) {
        requests.append(request);
        const bool answered = request.kind == UserPrompt::Question ||
                              request.kind == UserPrompt::OpenFile ||
                              request.kind == UserPrompt::SaveFile;
        // Messages take no answer from the list, so a script holds just the decisions, in the
        // order they are asked for.
        return answered && !answers.isEmpty() ? answers.takeFirst() : QString();
    });
}

QStringList PromptScript::messages() const
{
    QStringList shown;
    for (const UserPrompt::Request &request : requests) {
        if (request.kind == UserPrompt::Critical || request.kind == UserPrompt::Information)
            shown.append((request.kind == UserPrompt::Critical ? QStringLiteral("critical ")
                                                               : QStringLiteral("information ")) +
                         request.title + QStringLiteral(": ") + request.text);
    }
    return shown;
}

QList<UserPrompt::Request> PromptScript::requestsOf(UserPrompt::Kind kind) const
{
    QList<UserPrompt::Request> matching;
    for (const UserPrompt::Request &request : requests) {
        if (request.kind == kind)
            matching.append(request);
    }
    return matching;
}
