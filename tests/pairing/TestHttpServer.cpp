/*
 * Serves GET and POST requests on a loopback port from a background thread, keeps a copy of each
 * one and leaves the reply to the responder a test installs. The constructor waits until listening
 * has begun or ended, so a test can normally send requests straight away. Handlers run on
 * httplib's threads while the test thread reads the results, so the request list, the responder
 * and the release flag share one mutex.
 */
#include "TestHttpServer.h"

#include <QSettings>

void setCloudBaseUrl(const QString &url)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brisallo"),
                       QStringLiteral("Brisallo"));
    settings.setValue(QStringLiteral("cloudBaseUrl"), url);
    settings.sync();
}

TestHttpServer::TestHttpServer()
{
    // Idle keep-alive connections would otherwise delay stop() by the default five seconds.
    server.set_keep_alive_timeout(1);
    const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
        handle(request, response);
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    boundPort = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] {
        server.listen_after_bind();
        listenEnded = true;
    });
    // httplib's stop() does nothing before the server listens: a test that ended that soon
    // would wait for ever in the destructor, for a listening that nothing stops any more.
    while (!server.is_running() && !listenEnded)
        std::this_thread::yield();
}

TestHttpServer::~TestHttpServer()
{
    // Must come before stop(): a handler still blocked in waitForRelease() would keep the
    // listening thread from ending, and join() would hang.
    release();
    server.stop();
    thread.join();
}

QString TestHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/kestrova/").arg(boundPort);
}

void TestHttpServer::useAsCloudService() const
{
    setCloudBaseUrl(baseUrl());
}

void TestHttpServer::setResponder(Responder responder)
{
    std::lock_guard<std::mutex> guard(mutex);
    this->responder = std::move(responder);
}

QList<TestHttpServer::Received> TestHttpServer::received() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return requests;
}

int TestHttpServer::receivedCount() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return requests.size();
}

void TestHttpServer::waitForRelease()
{
    std::unique_lock<std::mutex> lock(mutex);
    releasedChanged.wait(lock, [this] { return released; });
}

void TestHttpServer::release()
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        released = true;
    }
    releasedChanged.notify_all();
}

void TestHttpServer::handle(const httplib::Request &request, httplib::Response &response)
{
    Responder answer;
    int index = 0;
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Number and append share one lock, so index n matches requests[n] even for simultaneous
        // requests.
        index = requests.size();
        requests.append(
            {request.method, request.path, request.get_header_value("Content-Type"), request.body});
        // Copied so that it can run without the lock: a responder that calls waitForRelease()
        // locks this same mutex, which is not recursive.
        answer = responder;
    }
    if (answer)
        answer(index, response);
}
