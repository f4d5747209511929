// brisallo-sample-archive: makes one archive file with a few text items, for trying pairing
// and synchronisation without a real phone (the phone stand-in's folder, or a desktop vault).

#include "ArchiveFormat.h"
#include "ItemStore.h"
#include "KindWords.h"
#include "Settings.h"
#include "SqliteDatabase.h"
#include "SqliteWrapper.h"
#include "TimeText.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

namespace {
// The parsed command line, filled once by parseOptions() and then handed read-only to the steps
// that build the archive. An empty time means that the archive keeps the stamp it got while being
// made.
struct Options
{
    QString path;
    QString name;
    QString kind;
    QString key;
    QString time;
    QStringList texts;
    QStringList files;
};

// Returns false after printing the reason when a required value is missing or the time is
// malformed. Nothing has been written to disk at that point, so a mistyped option leaves no file
// behind.
bool parseOptions(const QCoreApplication &app, Options &options, QTextStream &out)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Makes one Brisallo archive file holding a few text items and files."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("The archive file to make; it must not exist."));
    parser.addOptions({
        {QStringLiteral("name"), QStringLiteral("Display name of the archive."),
         QStringLiteral("name")},
        {QStringLiteral("kind"),
         QStringLiteral("password, document, photo, sound or other (default document)."),
         QStringLiteral("kind"), QStringLiteral("document")},
        {QStringLiteral("key"), QStringLiteral("Archive key (default: the desktop default)."),
         QStringLiteral("key")},
        {QStringLiteral("time"),
         QStringLiteral("Modification time, yyyy-MM-dd HH:mm:ss (default: now)."),
         QStringLiteral("time")},
        {QStringLiteral("text"), QStringLiteral("A text item, as <item name>=<content>."),
         QStringLiteral("item")},
        {QStringLiteral("file"),
         QStringLiteral("A file to add as an item, a picture with its thumbnail."),
         QStringLiteral("path")},
    });
    parser.process(app);
    // value(0) gives an empty text when no positional argument was passed, which the check below
    // turns into a message instead of an out-of-range access.
    options.path = parser.positionalArguments().value(0);
    options.name = parser.value(QStringLiteral("name"));
    options.kind = parser.value(QStringLiteral("kind"));
    options.key = parser.isSet(QStringLiteral("key")) ? parser.value(QStringLiteral("key"))
                                                      : Settings::defaultArchiveKey();
    options.time = parser.value(QStringLiteral("time"));
    options.texts = parser.values(QStringLiteral("text"));
    options.files = parser.values(QStringLiteral("file"));
    if (options.path.isEmpty() || options.name.isEmpty()) {
        out << "a file and --name are required" << Qt::endl;
        return false;
    }
    // The text is parsed just to test it; setTime() later stores the text as typed, so it has to
    // be in the archive's format already.
    if (!options.time.isEmpty() && !TimeText::parsed(options.time).isValid()) {
        out << "--time must read yyyy-MM-dd HH:mm:ss" << Qt::endl;
        return false;
    }
    return true;
}

bool addTexts(const Options &options)
{
    for (const QString &text : options.texts) {
        // Splits at the first "=", so content may contain more of them: "note=a=b" gives the item
        // "note" with the content "a=b". Without any "=" the whole text is the name and the
        // content is empty.
        const int split = text.indexOf(QLatin1Char('='));
        const QString itemName = split < 0 ? text : text.left(split);
        const QString content = split < 0 ? QString() : text.mid(split + 1);
        // The store is a temporary that ends with the statement, so no store object from here is
        // still alive when setTime() opens the same file. The first failure stops the loop.
        if (!ItemStore(options.path, options.key).addText(content, itemName, QString()))
            return false;
    }
    return true;
}

bool addFiles(const Options &options)
{
    for (const QString &file : options.files) {
        // The kind is worked out from the file's path, and it decides whether addFile() is asked
        // for a thumbnail.
        const bool picture = KindWords::fileKindOf(file) == ItemKind::Image;
        // addFile() returns a compound result; its record member tells whether the item was
        // stored.
        if (!ItemStore(options.path, options.key).addFile(file, picture).record)
            return false;
    }
    return true;
}

// Adding items stamps the archive with the current time, so a chosen time goes in last.
bool setTime(const Options &options)
{
    if (options.time.isEmpty())
        return true;
    SqliteDatabase database;
    if (!database.open(options.path, options.key))
        return false;
    // Declared after the database, so it is destroyed before it and no statement outlives the
    // connection.
    SqliteWrapper wrapper(&database);
    // No WHERE clause is needed, as an archive holds a single description row. SQLite ignores case
    // in column names, so LastTime meets the lastTime of the table.
    if (!wrapper.prepare(QStringLiteral("update archivesInfo set LastTime=:time")))
        return false;
    wrapper.bindValue(QStringLiteral(":time"), options.time);
    return wrapper.exec();
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    Options options;
    if (!parseOptions(app, options, out))
        return 1;
    // ArchiveFormat::create() does not itself refuse an existing path, so the check is made here,
    // before anything touches the file.
    if (QFileInfo::exists(options.path)) {
        out << options.path << " exists already" << Qt::endl;
        return 1;
    }
    // The chain stops at the first failure and its order matters: create() lays out the tables the
    // items go into, and setTime() must follow both adding steps, whose stamps would otherwise
    // replace the chosen time.
    if (!ArchiveFormat::create(options.path, options.key, options.name, options.kind) ||
        !addTexts(options) || !addFiles(options) || !setTime(options)) {
        out << "could not make " << options.path << Qt::endl;
        return 1;
    }
    out << "made " << options.path << Qt::endl;
    return 0;
}
