// brisallo-pairing-service: the local stand-in for the cloud pairing service. Issues pairing
// tokens to the desktop, answers the phone's token lookups and serves the help page.

#include "HttpRoutes.h"
#include "PairingService.h"
#include "PollingHttpServer.h"
#include "TokenRegistry.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {
// A token only has to live while its QR code is on screen (two minutes) plus the scan.
const std::size_t maxTokens = 1024;
const std::chrono::seconds tokenLifetime(15 * 60);
// Workers only answer requests that have fully arrived, so a few are plenty.
const std::size_t workerCount = 8;

struct Options
{
    std::string address;
    int port = 0;
};

Options parseOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Brisallo pairing service: pairing tokens, token lookup, help page."));
    parser.addHelpOption();
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("Address to listen on (default 127.0.0.1; "
                                                    "0.0.0.0 serves the whole network)."),
                                     QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("TCP port (default 10087; 0 picks a free one)."),
                                  QStringLiteral("port"), QStringLiteral("10087"));
    parser.addOption(address);
    parser.addOption(port);
    parser.process(app);

    Options options;
    options.address = parser.value(address).toStdString();
    bool ok = false;
    options.port = parser.value(port).toInt(&ok);
    if (!ok || options.port < 0 || options.port > 65535) {
        std::fprintf(stderr, "invalid port: %s\n", qPrintable(parser.value(port)));
        std::exit(2);
    }
    return options;
}

std::string readHelpPage()
{
    QFile page(QStringLiteral(":/zorvan/zorvan.html"));
    page.open(QIODevice::ReadOnly);
    return page.readAll().toStdString();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(app);

    // Termination signals are taken by sigwait below, never by a handler: stopping the
    // server is not something a signal handler may do. Threads started later inherit this.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    TokenRegistry registry(maxTokens, tokenLifetime);
    PairingService service(registry, readHelpPage());
    HttpRoutes routes;
    service.install(routes);
    PollingHttpServer server(routes, workerCount);

    const int port = server.bind(options.address, options.port);
    if (port < 0) {
        std::fprintf(stderr, "cannot listen on %s:%d\n", options.address.c_str(), options.port);
        return 1;
    }
    std::printf("brisallo-pairing-service listening on http://%s:%d/\n", options.address.c_str(),
                port);
    std::fflush(stdout);

    std::atomic<bool> failed(false);
    std::thread serving([&] {
        if (!server.serve()) {
            failed = true;
            kill(getpid(), SIGTERM); // wakes the sigwait below
        }
    });
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
    serving.join();
    return failed ? 1 : 0;
}
