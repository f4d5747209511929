// Pairing service under load, against httplib's own server (a worker per connection for as long
// as the client keeps it) with the same routes, measured in the same run:
// - 40 keep-alive clients, each answered once before any goes on, then nine more requests each;
// - one request while 8 connections sit idle without having sent anything;
// - stopping while 12 clients stay connected.
// The goal: the load in a few seconds, the request beside idle connections without waiting
// for them, and stopping within a second.

#include "HttpRoutes.h"
#include "PairingService.h"
#include "PollingHttpServer.h"
#include "TokenRegistry.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
const int clients = 40;
const int requestsEach = 10;
const char body[] = R"({"ip":"10.0.0.5"})";

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The server under test, started on a free port and stopped by stopAndWait().
struct Running
{
    std::function<void()> stop;
    std::thread thread;
    int port = -1;

    double stopAndWait()
    {
        const Clock::time_point start = Clock::now();
        stop();
        thread.join();
        return msSince(start);
    }
};

int openSilentConnection(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    return fd;
}

double loadMs(int port, int &answered)
{
    std::atomic<int> ok{0};
    std::atomic<int> firstAnswers{0};
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_read_timeout(60);
            for (int request = 0; request < requestsEach; ++request) {
                const httplib::Result result =
                    client.Post("/kestrova/syncData/prepareSync", body, "application/json");
                ok += result && result->status == 200;
                if (request == 0) {
                    ++firstAnswers;
                    while (firstAnswers < clients)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    answered = ok;
    return msSince(start);
}

double besideIdleMs(int port)
{
    std::vector<int> idle;
    for (int i = 0; i < 8; ++i)
        idle.push_back(openSilentConnection(port));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const Clock::time_point start = Clock::now();
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(60);
    client.Post("/kestrova/syncData/prepareSync", body, "application/json");
    const double ms = msSince(start);
    for (const int fd : idle)
        ::close(fd);
    return ms;
}

struct Figures
{
    double load = 0;
    int answered = 0;
    double besideIdle = 0;
    double stop = 0;
};

Figures measure(Running &server)
{
    Figures figures;
    figures.load = loadMs(server.port, figures.answered);
    // Lets the reference drop the connections of the load before the next measurement.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    figures.besideIdle = besideIdleMs(server.port);
    std::vector<int> connected;
    for (int i = 0; i < 12; ++i)
        connected.push_back(openSilentConnection(server.port));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    figures.stop = server.stopAndWait();
    for (const int fd : connected)
        ::close(fd);
    return figures;
}

void print(const char *name, const Figures &figures)
{
    std::printf("%-28s load %8.0f ms (%d/%d answered)  beside idle %6.0f ms  stop %6.0f ms\n", name,
                figures.load, figures.answered, clients * requestsEach, figures.besideIdle,
                figures.stop);
}
} // namespace

int main()
{
    TokenRegistry registry(100000, std::chrono::minutes(15));
    PairingService service(registry, "<!DOCTYPE html><html></html>");

    HttpRoutes routes;
    service.install(routes);
    PollingHttpServer polling(routes, 8);
    Running ours{[&] { polling.stop(); }, {}, polling.bind("127.0.0.1", 0)};
    ours.thread = std::thread([&] { polling.serve(); });
    const Figures pollingFigures = measure(ours);

    httplib::Server plain;
    service.install(plain);
    Running reference{[&] { plain.stop(); }, {}, plain.bind_to_any_port("127.0.0.1")};
    reference.thread = std::thread([&] { plain.listen_after_bind(); });
    const Figures plainFigures = measure(reference);

    print("polling server", pollingFigures);
    print("reference (httplib server)", plainFigures);
    std::printf("load: %.1f times faster; beside idle connections: %.1f times faster\n",
                plainFigures.load / pollingFigures.load,
                plainFigures.besideIdle / pollingFigures.besideIdle);
    return 0;
}
