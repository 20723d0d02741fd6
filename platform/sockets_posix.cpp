// The POSIX form of the socket seam: getaddrinfo_a (glibc's own lookup
// thread), non-blocking sockets polled with poll().
#include "platform/sockets.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

// The request and everything it points at live here until glibc's thread
// has finished with them.
struct NetLookup {
    gaicb request{};
    addrinfo hints{};
    std::string host;
    std::string service;
};

NetLookup* startNetLookup(const std::string& host, int port, std::string& error) {
    NetLookup* lookup = new NetLookup;
    lookup->host = host;
    lookup->service = std::to_string(port);
    lookup->hints.ai_family = AF_UNSPEC;
    lookup->hints.ai_socktype = SOCK_STREAM;
    lookup->hints.ai_flags = AI_NUMERICSERV;
    lookup->request.ar_name = lookup->host.c_str();
    lookup->request.ar_service = lookup->service.c_str();
    lookup->request.ar_request = &lookup->hints;
    gaicb* list[] = {&lookup->request};
    sigevent none{};
    none.sigev_notify = SIGEV_NONE;
    const int started = getaddrinfo_a(GAI_NOWAIT, list, 1, &none);
    if (started != 0) {
        delete lookup;
        error = gai_strerror(started);
        return nullptr;
    }
    return lookup;
}

NetStatus netLookupStatus(NetLookup* lookup, std::string& error) {
    const int status = gai_error(&lookup->request);
    if (status == EAI_INPROGRESS) return NetStatus::pending;
    if (status == 0) return NetStatus::done;
    error = gai_strerror(status);
    return NetStatus::failed;
}

size_t netLookupAddressCount(const NetLookup* lookup) {
    size_t count = 0;
    for (const addrinfo* a = lookup->request.ar_result; a != nullptr; a = a->ai_next) ++count;
    return count;
}

void releaseNetLookup(NetLookup* lookup) {
    if (lookup == nullptr) return;
    // glibc's thread still owns a request it could not cancel: it is left
    // to it.
    if (gai_error(&lookup->request) == EAI_INPROGRESS && gai_cancel(&lookup->request) != EAI_CANCELED) return;
    if (lookup->request.ar_result != nullptr) freeaddrinfo(lookup->request.ar_result);
    delete lookup;
}

NetSocket startNetConnection(const NetLookup* lookup, size_t index, std::string& error) {
    const addrinfo* address = lookup->request.ar_result;
    for (size_t i = 0; i < index && address != nullptr; ++i) address = address->ai_next;
    if (address == nullptr) {
        error = "no such address";
        return netNoSocket;
    }
    const int fd = socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          address->ai_protocol);
    if (fd < 0) {
        error = std::strerror(errno);
        return netNoSocket;
    }
    // Commands are small and the peer waits for whole ones: each goes at once.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (connect(fd, address->ai_addr, address->ai_addrlen) != 0 && errno != EINPROGRESS) {
        error = std::strerror(errno);
        close(fd);
        return netNoSocket;
    }
    return fd;
}

NetStatus netConnectionStatus(NetSocket socket, std::string& error) {
    pollfd ready{int(socket), POLLOUT, 0};
    const int polled = poll(&ready, 1, 0);
    if (polled == 0) return NetStatus::pending;
    int failure = 0;
    socklen_t length = sizeof failure;
    if (polled < 0 || getsockopt(int(socket), SOL_SOCKET, SO_ERROR, &failure, &length) != 0) failure = errno;
    if (failure == 0) return NetStatus::done;
    error = std::strerror(failure);
    return NetStatus::failed;
}

NetTransfer netSend(NetSocket socket, const unsigned char* bytes, size_t size, size_t& sent, std::string& error) {
    for (;;) {
        const ssize_t n = send(int(socket), bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            sent = size_t(n);
            return NetTransfer::moved;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return NetTransfer::wouldBlock;
        error = std::strerror(errno);
        return NetTransfer::failed;
    }
}

NetTransfer netReceive(NetSocket socket, unsigned char* buffer, size_t capacity, size_t& received,
                       std::string& error) {
    for (;;) {
        const ssize_t n = recv(int(socket), buffer, capacity, MSG_DONTWAIT);
        if (n > 0) {
            received = size_t(n);
            return NetTransfer::moved;
        }
        if (n == 0) return NetTransfer::closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return NetTransfer::wouldBlock;
        error = std::strerror(errno);
        return NetTransfer::failed;
    }
}

void closeNetSocket(NetSocket& socket) {
    if (socket != netNoSocket) close(int(socket));
    socket = netNoSocket;
}
