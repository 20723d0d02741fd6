// The POSIX form of the socket seam: getaddrinfo on a thread of our own
// (glibc's getaddrinfo_a runs its lookups on a thread that the thread
// sanitizer cannot follow), non-blocking sockets polled with poll().
#include "platform/sockets.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

// Shared by the caller and the lookup's thread: whichever lets go of it last
// frees it, decided by one atomic exchange.
struct NetLookup {
    // The stage leaves running exactly once, to done by the thread or to abandoned by the caller;
    // whichever side finds it already changed frees the record.
    enum Stage { running, done, abandoned };
    std::string host;
    std::string service;
    // Written by the thread before it publishes `done`.
    int error = 0;
    // The list from getaddrinfo, owned by this record; connections read their addresses from it,
    // so it must outlive startNetConnection.
    addrinfo* result = nullptr;
    std::atomic<int> stage{running};
};

namespace {

void freeLookup(NetLookup* lookup) {
    if (lookup->result != nullptr) freeaddrinfo(lookup->result);
    delete lookup;
}

// Runs on the detached thread. After the exchange to done succeeds it must not touch the record
// again, as the caller may free it at any moment.
void runLookup(NetLookup* lookup) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The service is always a port in digits, so no service names are looked up.
    hints.ai_flags = AI_NUMERICSERV;
    lookup->error = getaddrinfo(lookup->host.c_str(), lookup->service.c_str(), &hints, &lookup->result);
    int expected = NetLookup::running;
    // Abandoned meanwhile: the thread frees it.
    if (!lookup->stage.compare_exchange_strong(expected, NetLookup::done, std::memory_order_acq_rel))
        freeLookup(lookup);
}

}  // namespace

NetLookup* startNetLookup(const std::string& host, int port, std::string& error) {
    NetLookup* lookup = new NetLookup;
    lookup->host = host;
    lookup->service = std::to_string(port);
    // If no thread can be started, nobody else has seen the record, and it is deleted here without
    // the exchange.
    try {
        std::thread(runLookup, lookup).detach();
    } catch (const std::system_error& e) {
        delete lookup;
        error = e.what();
        return nullptr;
    }
    return lookup;
}

NetStatus netLookupStatus(NetLookup* lookup, std::string& error) {
    // The acquire pairs with the thread's release, so once done is seen, error and result are
    // complete and can be read without a lock.
    if (lookup->stage.load(std::memory_order_acquire) != NetLookup::done) return NetStatus::pending;
    if (lookup->error == 0) return NetStatus::done;
    error = gai_strerror(lookup->error);
    return NetStatus::failed;
}

// Only for a lookup reported done: before that the thread may still be writing the list.
size_t netLookupAddressCount(const NetLookup* lookup) {
    size_t count = 0;
    for (const addrinfo* a = lookup->result; a != nullptr; a = a->ai_next) ++count;
    return count;
}

// The caller must not use the pointer afterwards, whichever side does the freeing.
void releaseNetLookup(NetLookup* lookup) {
    if (lookup == nullptr) return;
    int expected = NetLookup::running;
    // Still running: the thread frees it when it ends.
    if (!lookup->stage.compare_exchange_strong(expected, NetLookup::abandoned, std::memory_order_acq_rel))
        freeLookup(lookup);
}

NetSocket startNetConnection(const NetLookup* lookup, size_t index, std::string& error) {
    const addrinfo* address = lookup->result;
    // Walks the list, so an index at or past its end stops on null and is reported as an error.
    for (size_t i = 0; i < index && address != nullptr; ++i) address = address->ai_next;
    if (address == nullptr) {
        error = "no such address";
        return netNoSocket;
    }
    const int fd =
        socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol);
    if (fd < 0) {
        error = std::strerror(errno);
        return netNoSocket;
    }
    // Commands are small and the peer waits for whole ones: each goes at once.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A non-blocking connect normally answers EINPROGRESS, which counts as started;
    // netConnectionStatus finds out how it ended. The reason is copied before close, which may
    // change errno.
    if (connect(fd, address->ai_addr, address->ai_addrlen) != 0 && errno != EINPROGRESS) {
        error = std::strerror(errno);
        close(fd);
        return netNoSocket;
    }
    return fd;
}

NetStatus netConnectionStatus(NetSocket socket, std::string& error) {
    // With a zero timeout poll returns at once. A refused connection also wakes it, since errors
    // are reported unasked, so being ready does not yet mean being connected.
    pollfd ready{int(socket), POLLOUT, 0};
    const int polled = poll(&ready, 1, 0);
    if (polled == 0) return NetStatus::pending;
    int failure = 0;
    socklen_t length = sizeof failure;
    // SO_ERROR holds the outcome of the connect, 0 for success. Reading it clears it, so a failure
    // should be acted on the first time it is reported. When a call itself fails, errno is the
    // reason instead.
    if (polled < 0 || getsockopt(int(socket), SOL_SOCKET, SO_ERROR, &failure, &length) != 0) failure = errno;
    if (failure == 0) return NetStatus::done;
    error = std::strerror(failure);
    return NetStatus::failed;
}

NetTransfer netSend(NetSocket socket, const unsigned char* bytes, size_t size, size_t& sent, std::string& error) {
    for (;;) {
        // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE result instead of a SIGPIPE
        // that would end the program.
        const ssize_t n = send(int(socket), bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            sent = size_t(n);
            return NetTransfer::moved;
        }
        if (errno == EINTR) continue;
        // Nothing was taken: sent is left unwritten, and the caller offers the same bytes again
        // later.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return NetTransfer::wouldBlock;
        error = std::strerror(errno);
        return NetTransfer::failed;
    }
}

NetTransfer netReceive(NetSocket socket, unsigned char* buffer, size_t capacity, size_t& received, std::string& error) {
    for (;;) {
        const ssize_t n = recv(int(socket), buffer, capacity, MSG_DONTWAIT);
        if (n > 0) {
            received = size_t(n);
            return NetTransfer::moved;
        }
        // Zero means the peer has finished sending, so capacity must be above zero: an empty
        // buffer would also give zero.
        if (n == 0) return NetTransfer::closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return NetTransfer::wouldBlock;
        error = std::strerror(errno);
        return NetTransfer::failed;
    }
}

// Setting the caller's variable to netNoSocket makes a second close harmless, where closing the
// old number again could hit a descriptor reused since.
void closeNetSocket(NetSocket& socket) {
    if (socket != netNoSocket) close(int(socket));
    socket = netNoSocket;
}
