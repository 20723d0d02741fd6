"""The editor link over the browser's WebSocket, run under node against the
WebSocket editor stand-in on 127.0.0.1: the real link and its WebSocket
transport (tests/web/editlink_driver.cpp, built with emscripten) in node's own
WebSocket. Usage: editlink_node.py DRIVER_JS. Prints 'N passed, N failed'."""

import os
import queue
import re
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ws_editor  # noqa: E402

TRACKS = [f"track{i}" for i in range(22)]


class Driver:
    def __init__(self, script, port):
        env = dict(os.environ, NODE_PATH="/usr/share/nodejs")
        self.process = subprocess.Popen(
            ["node", "--no-experimental-fetch", "--experimental-websocket", script, "127.0.0.1", str(port), "60"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))

    def expect(self, pattern, seconds=5.0):
        """The first line from now on matching `pattern`, or None."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                return None
            self.seen.append(line)
            match = re.fullmatch(pattern, line)
            if match:
                return match

    def stop(self):
        self.process.kill()
        self.process.wait()


def main():
    if len(sys.argv) != 2:
        print("usage: editlink_node.py DRIVER_JS", file=sys.stderr)
        return 2
    editor = ws_editor.EditorStandIn(
        tracks_expected=len(TRACKS), on_connect=[ws_editor.pause_bytes(0), ws_editor.set_row_bytes(100)])
    editor.start()
    driver = Driver(sys.argv[1], editor.port)
    results = []

    def check(name, ok, detail=""):
        results.append(ok)
        print(f"{'ok  ' if ok else 'FAIL'} {name}{'' if ok else ': ' + detail}", flush=True)

    try:
        check("connects, greeting as text", driver.expect(r"connected 1", 10) is not None and editor.greeted == 1,
              f"greeted {editor.greeted}, faults {editor.faults}, driver said {driver.seen[-5:]}")
        editor.wait_for(lambda: len(editor.requested) == len(TRACKS), 5)
        check("every track requested in order, one command a message",
              editor.requested == TRACKS and not editor.faults, f"{editor.requested} {editor.faults}")
        check("the editor's row on connecting seeks", driver.expect(r"seek 100") is not None, str(driver.seen[-5:]))

        editor.send(ws_editor.set_key_bytes(3, 40, 0.5, 1))
        check("a key set reaches the tracks", driver.expect(r"key 3 40 0\.5 1") is not None, str(driver.seen[-5:]))

        ok = editor.wait_for(lambda: any(r > 100 for r in editor.rows), 5)
        check("the editor follows the playing row", ok and min(editor.rows) >= 100, str(editor.rows[:10]))

        editor.send(ws_editor.set_row_bytes(500))
        seeked = driver.expect(r"seek 500") is not None
        before = len(editor.rows)
        ok = editor.wait_for(lambda: len(editor.rows) > before, 5)
        check("a row set seeks, and playing goes on from there",
              seeked and ok and all(r >= 500 for r in editor.rows[before:]), str(editor.rows[before:before + 5]))

        editor.send(ws_editor.pause_bytes(1))
        paused = driver.expect(r"pause 1") is not None
        time.sleep(0.3)  # rows told before the pause arrived
        with editor.lock:
            held = len(editor.rows)
        time.sleep(1.0)
        with editor.lock:
            after = editor.rows[held:]
        check("pause holds the row", paused and not after, f"paused {paused}, rows {after}")

        editor.stop()
        editor.requested = []
        time.sleep(0.5)
        editor.start()
        check("reconnects when the editor comes back", driver.expect(r"connected 2", 10) is not None,
              str(driver.seen[-5:]))
        ok = editor.wait_for(lambda: len(editor.requested) == len(TRACKS), 5)
        check("the tracks are requested again", ok and editor.greeted == 2, f"{editor.requested}")

        editor.send(ws_editor.delete_key_bytes(3, 40))
        check("a key deleted", driver.expect(r"delete 3 40") is not None, str(driver.seen[-5:]))
        check("no message broke the protocol's WebSocket form", not editor.faults, str(editor.faults))
    finally:
        driver.stop()
        editor.stop()

    passed = sum(results)
    print(f"{passed} passed, {len(results) - passed} failed")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
