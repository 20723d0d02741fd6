// The browser's form of the socket seam: a WebSocket through emscripten's
// <emscripten/websocket.h>, not its emulated POSIX sockets, which send the
// greeting as binary and ask for a subprotocol the editor does not answer.
// The browser resolves the name itself, so a lookup is done at once with one
// address: the URL. Events arrive on the one thread between frames; a
// connection's record keeps what they said until the link polls.
#include <emscripten/websocket.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "platform/sockets.h"

struct NetLookup {
    std::string url;
};

namespace {

struct WebConnection {
    EMSCRIPTEN_WEBSOCKET_T socket = 0;
    NetStatus status = NetStatus::pending;
    bool closed = false;  // by the peer, or failed, after opening
    std::string error;
    bool greetingSent = false;
    std::deque<unsigned char> received;
};

WebConnection* connectionOf(NetSocket socket) { return reinterpret_cast<WebConnection*>(socket); }

EM_BOOL opened(int, const EmscriptenWebSocketOpenEvent*, void* user) {
    static_cast<WebConnection*>(user)->status = NetStatus::done;
    return EM_TRUE;
}

EM_BOOL failedEvent(int, const EmscriptenWebSocketErrorEvent*, void* user) {
    WebConnection& connection = *static_cast<WebConnection*>(user);
    // The browser tells a page no more than this (not why, by design).
    if (connection.error.empty())
        connection.error =
            connection.status == NetStatus::pending ? "no WebSocket server answered" : "the WebSocket failed";
    if (connection.status == NetStatus::pending) connection.status = NetStatus::failed;
    connection.closed = true;
    return EM_TRUE;
}

EM_BOOL closedEvent(int, const EmscriptenWebSocketCloseEvent* event, void* user) {
    WebConnection& connection = *static_cast<WebConnection*>(user);
    if (connection.status == NetStatus::pending) {
        connection.status = NetStatus::failed;
        if (connection.error.empty())
            connection.error = "no WebSocket server answered (closed with code " + std::to_string(event->code) + ")";
    }
    connection.closed = true;
    return EM_TRUE;
}

EM_BOOL message(int, const EmscriptenWebSocketMessageEvent* event, void* user) {
    WebConnection& connection = *static_cast<WebConnection*>(user);
    uint32_t size = event->numBytes;
    // A text message arrives with its terminating zero counted.
    if (event->isText && size > 0 && event->data[size - 1] == 0) --size;
    connection.received.insert(connection.received.end(), event->data, event->data + size);
    return EM_TRUE;
}

// The browser's WebSocket throws on a URL it cannot parse, which would end
// the program: only a plain name or address is let through.
bool plainHost(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == ':' || c == '_';
    });
}

}  // namespace

NetLookup* startNetLookup(const std::string& host, int port, std::string& error) {
    if (!plainHost(host)) {
        error = "not a host name: " + host;
        return nullptr;
    }
    if (port < 1 || port > 65535) {
        error = "no such port: " + std::to_string(port);
        return nullptr;
    }
    if (!emscripten_websocket_is_supported()) {
        error = "this browser has no WebSocket";
        return nullptr;
    }
    // An IPv6 address goes in brackets.
    const bool v6 = host.find(':') != std::string::npos;
    return new NetLookup{"ws://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/"};
}

NetStatus netLookupStatus(NetLookup*, std::string&) { return NetStatus::done; }

size_t netLookupAddressCount(const NetLookup* lookup) { return lookup != nullptr ? 1 : 0; }

void releaseNetLookup(NetLookup* lookup) { delete lookup; }

NetSocket startNetConnection(const NetLookup* lookup, size_t index, std::string& error) {
    if (lookup == nullptr || index != 0) {
        error = "no such address";
        return netNoSocket;
    }
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = lookup->url.c_str();
    attributes.protocols = nullptr;  // the editor answers none
    attributes.createOnMainThread = EM_TRUE;
    const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
    if (socket <= 0) {
        error = "cannot open a WebSocket to " + lookup->url;
        return netNoSocket;
    }
    WebConnection* connection = new WebConnection;
    connection->socket = socket;
    emscripten_websocket_set_onopen_callback(socket, connection, opened);
    emscripten_websocket_set_onerror_callback(socket, connection, failedEvent);
    emscripten_websocket_set_onclose_callback(socket, connection, closedEvent);
    emscripten_websocket_set_onmessage_callback(socket, connection, message);
    return reinterpret_cast<NetSocket>(connection);
}

NetStatus netConnectionStatus(NetSocket socket, std::string& error) {
    const WebConnection& connection = *connectionOf(socket);
    if (connection.status == NetStatus::failed) error = connection.error;
    return connection.status;
}

NetTransfer netSend(NetSocket socket, const unsigned char* bytes, size_t size, size_t& sent, std::string& error) {
    sent = 0;
    WebConnection& connection = *connectionOf(socket);
    if (connection.closed) {
        error = connection.error.empty() ? "the connection is closed" : connection.error;
        return NetTransfer::failed;
    }
    if (size == 0) return NetTransfer::moved;
    EMSCRIPTEN_RESULT result;
    if (!connection.greetingSent) {
        const std::string text(reinterpret_cast<const char*>(bytes), size);
        result = emscripten_websocket_send_utf8_text(connection.socket, text.c_str());
        connection.greetingSent = true;
    } else {
        // The browser buffers what it has not sent yet: a message is taken whole.
        result = emscripten_websocket_send_binary(connection.socket, const_cast<unsigned char*>(bytes), uint32_t(size));
    }
    if (result != EMSCRIPTEN_RESULT_SUCCESS) {
        error = "the WebSocket refused a message (" + std::to_string(result) + ")";
        return NetTransfer::failed;
    }
    sent = size;
    return NetTransfer::moved;
}

NetTransfer netReceive(NetSocket socket, unsigned char* buffer, size_t capacity, size_t& received, std::string& error) {
    received = 0;
    WebConnection& connection = *connectionOf(socket);
    if (connection.received.empty()) {
        if (!connection.closed) return NetTransfer::wouldBlock;
        if (connection.error.empty()) return NetTransfer::closed;
        error = connection.error;
        return NetTransfer::failed;
    }
    received = std::min(capacity, connection.received.size());
    std::copy_n(connection.received.begin(), received, buffer);
    connection.received.erase(connection.received.begin(), connection.received.begin() + ptrdiff_t(received));
    return NetTransfer::moved;
}

void closeNetSocket(NetSocket& socket) {
    if (socket == netNoSocket) return;
    WebConnection* connection = connectionOf(socket);
    // Closing first, then dropping the handlers: no event reaches the freed record.
    emscripten_websocket_close(connection->socket, 1000, nullptr);
    emscripten_websocket_delete(connection->socket);
    delete connection;
    socket = netNoSocket;
}
