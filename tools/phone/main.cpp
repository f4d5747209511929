// brisallo-phone: plays the companion phone against a running Brisallo desktop.
#include "PairingLookup.h"
#include "PhoneClient.h"
#include "Settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

namespace {
// Marks the text of a QR code; tokenOf() strips it so that a scanned text and a bare token can
// both be given.
const QString qrPrefix = QStringLiteral("ZORVA");

void addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Announces the archives of a folder to a Brisallo desktop, polls it and carries out "
        "its upload and download instructions."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("address"),
                                 QStringLiteral("Desktop sync address (default 127.0.0.1:10086)."));
    parser.addOptions({
        {QStringLiteral("token"), QStringLiteral("Pairing token, or the whole QR text ZORVA..."),
         QStringLiteral("token")},
        {QStringLiteral("keys"),
         QStringLiteral("Text sent as the list's keys; any non-empty text pairs (default: the "
                        "archive key)."),
         QStringLiteral("text")},
        {QStringLiteral("archive-key"),
         QStringLiteral("Key of the folder's archives (default: the setting defaultArchiveKey, "
                        "which the desktop uses for every archive it moves)."),
         QStringLiteral("key")},
        {QStringLiteral("folder"), QStringLiteral("Folder holding the phone's archives."),
         QStringLiteral("folder")},
        {QStringLiteral("interval"), QStringLiteral("Poll interval in ms (default 500)."),
         QStringLiteral("ms"), QStringLiteral("500")},
        {QStringLiteral("max-polls"), QStringLiteral("Stop after this many polls."),
         QStringLiteral("count"), QStringLiteral("0")},
        {QStringLiteral("timeout"), QStringLiteral("Stop polling after this many ms."),
         QStringLiteral("ms"), QStringLiteral("0")},
        {QStringLiteral("pairing-url"),
         QStringLiteral("Pairing service base URL; the desktop's addresses are looked up there."),
         QStringLiteral("url")},
        {QStringLiteral("port"),
         QStringLiteral("Sync port of the looked-up addresses (default 10086)."),
         QStringLiteral("port"), QStringLiteral("10086")},
    });
}

QString tokenOf(const QString &text)
{
    // "ZORVAabc" becomes "abc", and "abc" stays as it is. The comparison is case-sensitive.
    return text.startsWith(qrPrefix) ? text.mid(qrPrefix.size()) : text;
}

// The addresses to try: the positional one, or those the pairing service knows for the token.
QStringList desktopAddresses(const QCommandLineParser &parser, const QString &token,
                             QTextStream &out)
{
    const QString syncPort = parser.value(QStringLiteral("port"));
    if (!parser.isSet(QStringLiteral("pairing-url"))) {
        const QStringList positional = parser.positionalArguments();
        return {positional.value(0, QStringLiteral("127.0.0.1:") + syncPort)};
    }
    QString error;
    QStringList addresses =
        PairingLookup::addresses(parser.value(QStringLiteral("pairing-url")), token, error);
    // An empty list is passed on after its reason is printed; main() then has nothing to try and
    // ends with its own message.
    if (addresses.isEmpty())
        out << error << Qt::endl;
    for (QString &address : addresses)
        address += QLatin1Char(':') + syncPort;
    return addresses;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    addOptions(parser);
    // Prints the help or a parse error and exits the process itself, so the code below sees
    // well-formed options.
    parser.process(app);
    QTextStream out(stdout);

    PhoneOptions options;
    options.token = tokenOf(parser.value(QStringLiteral("token")));
    options.archiveKey = parser.isSet(QStringLiteral("archive-key"))
                             ? parser.value(QStringLiteral("archive-key"))
                             : Settings::defaultArchiveKey();
    // Falls back to archiveKey, which therefore has to be settled first.
    options.keys = parser.isSet(QStringLiteral("keys")) ? parser.value(QStringLiteral("keys"))
                                                        : options.archiveKey;
    options.folder = QDir(parser.value(QStringLiteral("folder"))).absolutePath();
    // toInt() gives 0 for text that is not a number. For max-polls and timeout that means no
    // limit, and for the interval it means polling without a pause.
    options.intervalMs = parser.value(QStringLiteral("interval")).toInt();
    options.maxPolls = parser.value(QStringLiteral("max-polls")).toInt();
    options.timeoutMs = parser.value(QStringLiteral("timeout")).toInt();
    // The folder is tested through isSet() because options.folder is never empty here:
    // absolutePath() turns a missing value into the current directory. The token is tested after
    // tokenOf(), so a bare "ZORVA" is refused too.
    if (options.token.isEmpty() || !parser.isSet(QStringLiteral("folder"))) {
        out << "--token and --folder are required" << Qt::endl;
        return 1;
    }

    // The client copies the options but keeps a reference to out, so the options must be complete
    // by now and out must outlive the client.
    PhoneClient phone(options, out);
    for (const QString &address : desktopAddresses(parser, options.token, out)) {
        // The first desktop that accepts the list settles the run: its polling result becomes the
        // exit code, and the remaining addresses are not tried even if polling fails.
        if (phone.announce(address))
            return phone.pollUntilDone() ? 0 : 1;
    }
    out << "no desktop answered" << Qt::endl;
    return 1;
}
