// Client sockets that never wait: the platform's part of the editor link.
// TCP over POSIX sockets in sockets_posix.cpp, Winsock 2 in sockets_win.cpp
// (started once, on first use); in the browser a WebSocket to
// ws://host:port/ in sockets_web.cpp, which sends the first send on a socket
// as a text message and each later one as a binary message of its own (the
// editor's WebSocket form: a text greeting, then one command a message), and
// receives messages of either kind as one stream of bytes.
//
// Contract: nothing here blocks the caller. A name lookup runs off the
// caller's thread and is polled; a socket is non-blocking with no delay
// (TCP_NODELAY) and is polled for its connection; sending and receiving take
// what is there now. Failures come back as results with a one-line reason
// (the system's text); nothing throws, and sending never raises a signal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A socket descriptor or handle; netNoSocket is none.
using NetSocket = intptr_t;
constexpr NetSocket netNoSocket = -1;

// A name lookup under way, or its result (the addresses, in the order the
// system gives them).
struct NetLookup;

enum class NetStatus { pending, done, failed };

// Starts looking up host:port for TCP, any address family. Null with `error`
// when it could not even start.
NetLookup* startNetLookup(const std::string& host, int port, std::string& error);
// Where the lookup stands; `error` says why it failed.
NetStatus netLookupStatus(NetLookup* lookup, std::string& error);
// The number of addresses of a lookup that is done.
size_t netLookupAddressCount(const NetLookup* lookup);
// Frees a lookup; one still under way is abandoned and freed when it ends.
void releaseNetLookup(NetLookup* lookup);

// Starts connecting to address `index` of a finished lookup: netNoSocket
// with `error` when not even that could be done.
NetSocket startNetConnection(const NetLookup* lookup, size_t index, std::string& error);
// Whether the connection is made yet (done), still under way, or failed.
NetStatus netConnectionStatus(NetSocket socket, std::string& error);

enum class NetTransfer { moved, wouldBlock, closed, failed };

// Sends what the socket takes now (`sent` bytes, perhaps fewer than asked).
NetTransfer netSend(NetSocket socket, const unsigned char* bytes, size_t size, size_t& sent, std::string& error);
// Receives what has arrived, up to `capacity` bytes; `closed` when the peer
// closed the connection.
NetTransfer netReceive(NetSocket socket, unsigned char* buffer, size_t capacity, size_t& received, std::string& error);
// Closes the socket, and sets it to netNoSocket.
void closeNetSocket(NetSocket& socket);
