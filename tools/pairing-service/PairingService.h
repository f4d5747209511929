#ifndef PAIRINGSERVICE_H
#define PAIRINGSERVICE_H

#include <cstddef>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

class TokenRegistry;

// The HTTP face of the pairing service: hands out tokens for a computer's address list
// ("prepareSync"), tells a phone which addresses belong to a token ("lookup") and serves
// the help page. Every reply to an API path is a JSON object with "errorcode".
class PairingService
{
public:
    // Largest request body read; a computer's address list is far below it.
    static const std::size_t maxBodyBytes = 4096;

    // The "errorcode" values of the replies.
    enum ErrorCode
    {
        NoError = 0,
        MalformedRequest = 1, // body is not {"ip":"<digits, dots and commas>"}
        BodyTooLarge = 2,
        TokenUnavailable = 3, // the random source failed
        MissingToken = 4,
        UnknownToken = 5,      // never issued, or expired
        UnsupportedRequest = 6 // any other path or method
    };

    PairingService(TokenRegistry &registry, std::string helpPage);

    // Registers the routes, the body limit and the JSON error replies on the server.
    void install(httplib::Server &server);

private:
    void prepareSync(const httplib::Request &request, httplib::Response &response);
    void lookup(const httplib::Request &request, httplib::Response &response);
    static void replyError(httplib::Response &response, int status, int errorCode,
                           const char *message);

    TokenRegistry &registry;
    const std::string helpPage;
};

#endif // PAIRINGSERVICE_H
