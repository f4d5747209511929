#ifndef HTTPROUTES_H
#define HTTPROUTES_H

#include <httplib.h>

// The service's routes, registered with httplib's usual calls (Get, Post, error handler, body
// limit), but answered one request at a time on connections that PollingHttpServer owns, so
// that no thread waits on a connection between requests.
class HttpRoutes : public httplib::Server
{
public:
    // Reads one request from stream and writes its answer; lastOnConnection answers with
    // "Connection: close". False when no request was read or the answer did not go out;
    // clientClosing is set when the client asked to close the connection after this request.
    bool answerOne(httplib::Stream &stream, bool lastOnConnection, bool &clientClosing);
};

#endif // HTTPROUTES_H
