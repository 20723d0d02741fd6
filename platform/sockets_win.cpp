// The Windows form of the socket seam: Winsock 2 (ws2_32, a system DLL),
// started once on first use. The name lookup is GetAddrInfoW on a thread of
// its own; sockets are non-blocking (FIONBIO) and a connection under way is
// polled with select(), which, unlike WSAPoll on older Windows, reports a
// refused connection.
#include "platform/sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <climits>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/text_win.h"

namespace {

// Resolves a host name, opens non-blocking TCP connections to the addresses found and moves bytes
// over them, leaving the caller to poll rather than wait. A caller starts a lookup, polls it until
// done, then tries addresses by index, polling each connection before it transfers data. The
// lookup thread and the caller share one LookupResult, whose atomic status tells when its other
// fields may be read. Winsock is started from startNetLookup alone, so that call has to come
// first.
bool winsockStarted(std::string& error) {
    // The static initialiser runs once even when threads race here, and its result is kept: after
    // a failed start each later call reports the same code without trying again.
    static const int failure = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (failure != 0) error = systemErrorText(DWORD(failure));
    return failure == 0;
}

std::string lastSocketError() { return systemErrorText(DWORD(WSAGetLastError())); }

// What the lookup thread fills in; shared by the thread and the caller, so
// that whichever lets go last frees it.
struct LookupResult {
    std::wstring host;
    std::wstring service;
    ADDRINFOW* addresses = nullptr;
    int failure = 0;
    // Written last by the lookup thread; until it leaves pending, `failure` and `addresses` still
    // belong to that thread.
    std::atomic<NetStatus> status{NetStatus::pending};

    ~LookupResult() {
        if (addresses != nullptr) FreeAddrInfoW(addresses);
    }
};

// Walks the linked list; an index past its end gives null, which startNetConnection turns into an
// error.
const ADDRINFOW* addressAt(const LookupResult& result, size_t index) {
    const ADDRINFOW* address = result.addresses;
    for (size_t i = 0; i < index && address != nullptr; ++i) address = address->ai_next;
    return address;
}

}  // namespace

struct NetLookup {
    std::shared_ptr<LookupResult> result;
};

NetLookup* startNetLookup(const std::string& host, int port, std::string& error) {
    if (!winsockStarted(error)) return nullptr;
    auto result = std::make_shared<LookupResult>();
    result->host = wideFromUtf8(host);
    result->service = std::to_wstring(port);
    // Empty also when the name was not valid UTF-8. Stopped here because GetAddrInfoW takes an
    // empty name to mean the local machine.
    if (result->host.empty()) {
        error = "not a valid host name";
        return nullptr;
    }
    try {
        // The lambda holds its own shared_ptr, so the detached thread can finish its lookup even
        // after the caller has released the handle.
        std::thread([result] {
            ADDRINFOW hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_protocol = IPPROTO_TCP;
            hints.ai_flags = AI_NUMERICSERV;
            result->failure = GetAddrInfoW(result->host.c_str(), result->service.c_str(), &hints, &result->addresses);
            // Stored after the call has filled in the result, so a caller that reads done or
            // failed also sees the addresses or the failure code.
            result->status = result->failure == 0 ? NetStatus::done : NetStatus::failed;
        }).detach();
    } catch (const std::system_error& e) {
        error = e.what();
        return nullptr;
    }
    return new NetLookup{std::move(result)};
}

NetStatus netLookupStatus(NetLookup* lookup, std::string& error) {
    const NetStatus status = lookup->result->status;
    if (status == NetStatus::failed) error = systemErrorText(DWORD(lookup->result->failure));
    return status;
}

// Call only once the status is done: before that the thread may be writing the list. A failed
// lookup counts 0.
size_t netLookupAddressCount(const NetLookup* lookup) {
    size_t count = 0;
    for (const ADDRINFOW* a = lookup->result->addresses; a != nullptr; a = a->ai_next) ++count;
    return count;
}

// Does not wait for a pending lookup: this drops only the caller's share, and the thread's share
// frees the result later.
void releaseNetLookup(NetLookup* lookup) { delete lookup; }

NetSocket startNetConnection(const NetLookup* lookup, size_t index, std::string& error) {
    const ADDRINFOW* address = addressAt(*lookup->result, index);
    if (address == nullptr) {
        error = "no such address";
        return netNoSocket;
    }
    // Not inherited by programs this one starts (Windows 7 SP1 and later).
    SOCKET s = WSASocketW(address->ai_family, address->ai_socktype, address->ai_protocol, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    // A system that does not know the no-inherit flag answers WSAEINVAL; the second try does
    // without it.
    if (s == INVALID_SOCKET && WSAGetLastError() == WSAEINVAL)
        s = WSASocketW(address->ai_family, address->ai_socktype, address->ai_protocol, nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (s == INVALID_SOCKET) {
        error = lastSocketError();
        return netNoSocket;
    }
    u_long nonBlocking = 1;
    // Commands are small and the peer waits for whole ones: each goes at once.
    const BOOL on = TRUE;
    // Non-blocking mode has to be set before connect, which then returns at once with
    // WSAEWOULDBLOCK while the connection is under way; that is not a failure.
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0 ||
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on) != 0 ||
        (connect(s, address->ai_addr, int(address->ai_addrlen)) != 0 && WSAGetLastError() != WSAEWOULDBLOCK)) {
        // The error is read before closesocket, which may replace the thread's last error.
        error = lastSocketError();
        closesocket(s);
        return netNoSocket;
    }
    return NetSocket(s);
}

NetStatus netConnectionStatus(NetSocket socket, std::string& error) {
    const SOCKET s = SOCKET(socket);
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval now{0, 0};
    // A zero timeout makes this a poll, and Winsock ignores the first argument. Success shows in
    // the writable set, a failed connection in the except set.
    const int ready = select(0, nullptr, &writable, &failed, &now);
    if (ready == 0) return NetStatus::pending;
    if (ready < 0) {
        error = lastSocketError();
        return NetStatus::failed;
    }
    if (!FD_ISSET(s, &failed)) return NetStatus::done;
    int failure = 0;
    int length = sizeof failure;
    // select tells only that the connection failed; the reason is the socket's pending SO_ERROR.
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &length) != 0)
        failure = WSAGetLastError();
    error = systemErrorText(DWORD(failure));
    return NetStatus::failed;
}

NetTransfer netSend(NetSocket socket, const unsigned char* bytes, size_t size, size_t& sent, std::string& error) {
    // May send less than asked, so the caller goes on from `sent`, which is set only when the
    // result is moved. The length is an int: a 3 GB size is cut to 2147483647.
    const int n = send(SOCKET(socket), reinterpret_cast<const char*>(bytes), int(size < INT_MAX ? size : INT_MAX), 0);
    if (n >= 0) {
        sent = size_t(n);
        return NetTransfer::moved;
    }
    if (WSAGetLastError() == WSAEWOULDBLOCK) return NetTransfer::wouldBlock;
    error = lastSocketError();
    return NetTransfer::failed;
}

NetTransfer netReceive(NetSocket socket, unsigned char* buffer, size_t capacity, size_t& received, std::string& error) {
    const int n =
        recv(SOCKET(socket), reinterpret_cast<char*>(buffer), int(capacity < INT_MAX ? capacity : INT_MAX), 0);
    if (n > 0) {
        received = size_t(n);
        return NetTransfer::moved;
    }
    // Zero bytes means the peer has closed its side; a zero capacity would look the same, so pass
    // room for at least one byte.
    if (n == 0) return NetTransfer::closed;
    if (WSAGetLastError() == WSAEWOULDBLOCK) return NetTransfer::wouldBlock;
    error = lastSocketError();
    return NetTransfer::failed;
}

// Resetting the caller's handle makes a second close do nothing.
void closeNetSocket(NetSocket& socket) {
    if (socket != netNoSocket) closesocket(SOCKET(socket));
    socket = netNoSocket;
}
