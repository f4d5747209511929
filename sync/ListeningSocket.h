#ifndef LISTENINGSOCKET_H
#define LISTENINGSOCKET_H

#include <QString>

namespace grpc {
namespace experimental {
class ExternalConnectionAcceptor;
}
} // namespace grpc

// The sync server's listening socket, made here rather than by gRPC, which would turn the IPv4
// wildcard 0.0.0.0 into a dual-stack IPv6 socket that takes connections over IPv6 as well. An
// IPv4 address gives an IPv4 socket only; an IPv6 one takes IPv4 too, as gRPC's did. The
// connections it accepts go to the gRPC server through the server's acceptor.
class ListeningSocket
{
public:
    ListeningSocket();
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket &) = delete;
    ListeningSocket &operator=(const ListeningSocket &) = delete;

    // Listens on address, "host:port" with a numeric host (an IPv6 one in brackets); port 0
    // lets the system pick one. False when it cannot: the port is taken, or the host is not
    // an address.
    bool listen(const QString &address);
    // The port listened on; 0 until listen succeeded.
    int port() const;
    // Hands every connection accepted to acceptor until stop(); returns then.
    void acceptInto(grpc::experimental::ExternalConnectionAcceptor &acceptor);
    // Makes acceptInto return, also when it is called only later; from any thread.
    void stop();

private:
    bool waitForConnection();
    void waitAfterFailedAccept();

    int socketFd = -1;
    // An eventfd that becomes readable once stop() was called.
    int stopFd = -1;
};

#endif // LISTENINGSOCKET_H
