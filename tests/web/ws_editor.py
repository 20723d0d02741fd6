"""A sync editor of our own that speaks the protocol's WebSocket form, for
tests and the benchmark: it serves on 127.0.0.1 as the Qt editor does on its
WebSocket port. The client's greeting must come as a text message; the answer
goes out as a binary message; after that every command, both ways, is a binary
message. Like the editor it reads only the first command of a message, and it
records any message that holds more or less than one whole command as a
fault. One client at a time (a second is closed at once). Once the client has
asked for all its tracks, the stand-in sends `on_connect` (the editor's pause,
row and keys), one command a message.

Python's standard library only. Used as a module (EditorStandIn) or from the
command line, where it is driven by lines on stdin and reports on stdout:
    key TRACK ROW VALUE KIND | delete TRACK ROW | row ROW | pause 0|1 | save
    | close (the client) | stop (the editor goes away) | start (comes back)
and prints `listening PORT`, `accepted` (each connection), `greeted`,
`track NAME`, `row N`, `fault WHAT`, `closed`.
"""

import base64
import hashlib
import socket
import struct
import sys
import threading
import time

CLIENT_GREETING = b"hello, synctracker!"
SERVER_GREETING = b"hello, demo!"
WS_GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"

SET_KEY, DELETE_KEY, GET_TRACK, SET_ROW, PAUSE, SAVE_TRACKS = range(6)


def set_key_bytes(track, row, value, kind):
    return struct.pack(">BIIfB", SET_KEY, track, row, value, kind)


def delete_key_bytes(track, row):
    return struct.pack(">BII", DELETE_KEY, track, row)


def set_row_bytes(row):
    return struct.pack(">BI", SET_ROW, row)


def pause_bytes(flag):
    return struct.pack(">BB", PAUSE, flag)


def save_bytes():
    return bytes([SAVE_TRACKS])


def client_command_size(data):
    """The size of the client's command at the start of `data`, 0 when it is
    not whole yet, None when it is no client command."""
    if not data:
        return 0
    if data[0] == SET_ROW:
        return 5 if len(data) >= 5 else 0
    if data[0] == GET_TRACK:
        if len(data) < 5:
            return 0
        size = 5 + struct.unpack(">I", data[1:5])[0]
        return size if len(data) >= size else 0
    return None


class Peer:
    """One WebSocket connection, server side (RFC 6455, no extensions)."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""

    def _read(self, count):
        while len(self.buffer) < count:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed")
            self.buffer += chunk
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def handshake(self):
        """Answers the upgrade; returns the subprotocols the client asked for."""
        while b"\r\n\r\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed before the upgrade")
            self.buffer += chunk
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        fields = {}
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            fields[name.strip().lower()] = value.strip()
        key = fields.get(b"sec-websocket-key")
        if key is None:
            self.sock.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
            raise ConnectionError("not a WebSocket upgrade")
        accept = base64.b64encode(hashlib.sha1(key + WS_GUID).digest())
        # Like the editor, no subprotocol is answered.
        self.sock.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                          b"Connection: Upgrade\r\nSec-WebSocket-Accept: " + accept + b"\r\n\r\n")
        return fields.get(b"sec-websocket-protocol", b"").decode()

    def receive(self):
        """The next message as (is_text, bytes); None when the client closed."""
        parts, text = [], None
        while True:
            first, second = self._read(2)
            opcode, final = first & 0x0F, first & 0x80
            size = second & 0x7F
            if size == 126:
                size = struct.unpack(">H", self._read(2))[0]
            elif size == 127:
                size = struct.unpack(">Q", self._read(8))[0]
            mask = self._read(4) if second & 0x80 else b"\0\0\0\0"
            payload = bytes(b ^ mask[i % 4] for i, b in enumerate(self._read(size)))
            if opcode == 8:
                return None
            if opcode == 9:
                self._send_frame(10, payload)
                continue
            if opcode == 10:
                continue
            if opcode in (1, 2):
                text = opcode == 1
            parts.append(payload)
            if final:
                return text, b"".join(parts)

    def _send_frame(self, opcode, payload):
        size = len(payload)
        if size < 126:
            head = struct.pack(">BB", 0x80 | opcode, size)
        elif size < 65536:
            head = struct.pack(">BBH", 0x80 | opcode, 126, size)
        else:
            head = struct.pack(">BBQ", 0x80 | opcode, 127, size)
        self.sock.sendall(head + payload)

    def send_binary(self, payload):
        self._send_frame(2, payload)

    def close(self):
        try:
            self._send_frame(8, struct.pack(">H", 1000))
        except OSError:
            pass
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


class EditorStandIn:
    def __init__(self, tracks_expected=22, on_connect=(), report=None):
        self.tracks_expected = tracks_expected
        self.on_connect = list(on_connect)
        self.report = report or (lambda line: None)
        self.lock = threading.Condition()
        self.port = 0
        self.accepted = 0
        self.greeted = 0
        self.requested = []  # names asked for on the current connection
        self.rows = []  # SET_ROWs from the client, all connections
        self.faults = []
        self.peer = None
        self.listener = None
        self.thread = None

    # --- the editor's side, on a thread of its own
    def start(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", self.port))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self._serve, args=(self.listener,), daemon=True)
        self.thread.start()
        self.report(f"listening {self.port}")

    def stop(self):
        """The editor goes away: listener and client closed."""
        listener, self.listener = self.listener, None
        if listener is not None:
            try:
                listener.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            listener.close()
        self.close_client()
        if self.thread is not None:
            self.thread.join(5)

    def close_client(self):
        with self.lock:
            peer, self.peer = self.peer, None
        if peer is not None:
            peer.close()

    def send(self, command):
        """Sends one command in a message of its own (False without a client)."""
        with self.lock:
            peer = self.peer
        if peer is None:
            return False
        try:
            peer.send_binary(command)
            return True
        except OSError:
            return False

    def fault(self, what):
        with self.lock:
            self.faults.append(what)
            self.lock.notify_all()
        self.report(f"fault {what}")

    def wait_for(self, predicate, seconds):
        """Waits until predicate() (called under the lock) holds."""
        deadline = time.monotonic() + seconds
        with self.lock:
            while not predicate():
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self.lock.wait(min(left, 0.05))
            return True

    def _serve(self, listener):
        while True:
            try:
                sock, _ = listener.accept()
            except OSError:
                return
            with self.lock:
                busy = self.peer is not None
                self.accepted += 1
            # Every connection is logged, whatever comes of it: a test can
            # tell that a page opened none.
            self.report("accepted")
            if busy:
                sock.close()
                continue
            threading.Thread(target=self._client, args=(sock,), daemon=True).start()

    def _client(self, sock):
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        peer = Peer(sock)
        with self.lock:
            self.peer = peer
            self.requested = []
        try:
            protocols = peer.handshake()
            if protocols:
                self.fault(f"the client asked for subprotocols {protocols!r}, which the editor does not answer")
            message = peer.receive()
            if message is None:
                raise ConnectionError("closed before the greeting")
            is_text, data = message
            if not is_text or data != CLIENT_GREETING:
                self.fault(f"greeting {'text' if is_text else 'binary'} {data!r}")
                raise ConnectionError("wrong greeting")
            peer.send_binary(SERVER_GREETING)
            with self.lock:
                self.greeted += 1
                self.lock.notify_all()
            self.report("greeted")
            while True:
                message = peer.receive()
                if message is None:
                    break
                self._command(peer, *message)
        except (ConnectionError, OSError):
            pass
        with self.lock:
            mine = self.peer is peer
            if mine:
                self.peer = None
            self.lock.notify_all()
        if mine:
            peer.close()
            self.report("closed")

    def _command(self, peer, is_text, data):
        size = client_command_size(data)
        if is_text:
            self.fault(f"a command as text {data!r}")
        if size is None:
            self.fault(f"unknown command {data[:1]!r}")
            return
        if size == 0 or size != len(data):
            # The editor would lose whatever follows the first command.
            self.fault(f"a message of {len(data)} bytes that is not one whole command: {data[:16]!r}")
            if size == 0:
                return
        if data[0] == SET_ROW:
            row = struct.unpack(">I", data[1:5])[0]
            with self.lock:
                self.rows.append(row)
                self.lock.notify_all()
            self.report(f"row {row}")
            return
        name = data[5:size].decode(errors="replace")
        with self.lock:
            self.requested.append(name)
            complete = len(self.requested) == self.tracks_expected
            self.lock.notify_all()
        self.report(f"track {name}")
        if complete:
            for command in self.on_connect:
                peer.send_binary(command)


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 0

    def report(line):
        print(line, flush=True)

    editor = EditorStandIn(report=report)
    editor.port = port
    editor.start()
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        verb, args = words[0], words[1:]
        try:
            if verb == "key":
                editor.send(set_key_bytes(int(args[0]), int(args[1]), float(args[2]), int(args[3])))
            elif verb == "delete":
                editor.send(delete_key_bytes(int(args[0]), int(args[1])))
            elif verb == "row":
                editor.send(set_row_bytes(int(args[0])))
            elif verb == "pause":
                editor.send(pause_bytes(int(args[0])))
            elif verb == "save":
                editor.send(save_bytes())
            elif verb == "close":
                editor.close_client()
            elif verb == "stop":
                editor.stop()
            elif verb == "start":
                editor.start()
            else:
                print(f"ws_editor: unknown command: {verb}", file=sys.stderr)
        except (IndexError, ValueError):
            print(f"ws_editor: bad arguments: {line.strip()}", file=sys.stderr)
    editor.stop()


if __name__ == "__main__":
    main()
