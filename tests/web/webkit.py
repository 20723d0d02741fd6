#!/usr/bin/python3
"""The page in WebKitGTK (the engine family of Safari) under the X display in
$DISPLAY: a WebKit2.WebView in a Gtk.Window, driven from Debian's Python
through GObject introspection (python3-gi, gir1.2-webkit2-4.1):
  - golden frames at a few rows (samples=0) within the native golden test's
    tolerance, read from the canvas's drawing buffer;
  - the rows go by at the music's rate while playing (muted);
  - nothing logged of WebGL or the GL emulation, no error (WebKit writes the
    pages' console to its standard output, which is read back).
The page is served by a static server on 127.0.0.1 of its own.
Usage: tests/web/webkit.py --site DIR --work DIR --top DIR
Prints 'ok'/'FAIL' lines and 'N passed, N failed'."""

import argparse
import base64
import functools
import http.server
import json
import os
import re
import sys
import tempfile
import threading
import time

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

ROWS_PER_SECOND = 464 / 15
ENGINE_ROWS = [450, 1000, 2000]


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Page:
    """One view; every call runs the GTK main loop until its answer comes."""

    def __init__(self):
        self.window = Gtk.Window()
        self.window.set_default_size(1400, 860)
        self.view = WebKit2.WebView()
        settings = self.view.get_settings()
        settings.set_enable_webgl(True)
        settings.set_enable_write_console_messages_to_stdout(True)
        settings.set_media_playback_requires_user_gesture(False)
        self.window.add(self.view)
        self.window.show_all()
        self.loaded = False
        self.view.connect("load-changed", self.on_load)

    def on_load(self, view, event):
        if event == WebKit2.LoadEvent.FINISHED:
            self.loaded = True

    def wait(self, done, seconds):
        deadline = time.monotonic() + seconds
        context = GLib.MainContext.default()
        while not done() and time.monotonic() < deadline:
            context.iteration(False)
            time.sleep(0.005)
        return done()

    def call(self, body, seconds=60):
        """The JSON value of an async function's body, or None."""
        answer = {}

        def finished(view, result):
            try:
                value = view.call_async_javascript_function_finish(result)
                answer["value"] = json.loads(value.to_json(0)) if value is not None else None
            except GLib.Error as error:
                answer["error"] = error.message

        self.view.call_async_javascript_function(body, -1, None, None, None, None, finished)
        if not self.wait(lambda: answer, seconds):
            return None
        return answer.get("value")

    def wait_for(self, expression, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            value = self.call(f"return {expression};", 10)
            if value:
                return value
            self.wait(lambda: False, 0.1)
        return None

    def go(self, url, in_page):
        self.loaded = False
        self.view.load_uri(url)
        self.wait(lambda: self.loaded, 90)
        state = self.wait_for('window.demo && (demo.firstFrame || ["error", "ended"].includes(demo.state)) && '
                              "demo.state", 90)
        self.call(in_page + "; return true;")
        return state


def main():
    parser = argparse.ArgumentParser()
    for name in ("site", "work", "top"):
        parser.add_argument(f"--{name}", required=True)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    with open(os.path.join(args.top, "tests/web/in_page.js"), encoding="utf-8") as f:
        in_page = f.read()

    # WebKit's web processes write the console to the standard output they
    # inherit: into a file, read back at the end.
    sys.stdout.flush()
    console = tempfile.TemporaryFile(mode="w+b")
    saved = os.dup(1)
    os.dup2(console.fileno(), 1)
    results = []
    lines = []

    def check(name, ok, detail=""):
        results.append(bool(ok))
        lines.append(f"{'ok  ' if ok else 'FAIL'} {name}{'' if ok else ': ' + detail}")

    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Quiet, directory=os.path.abspath(args.site)))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    origin = f"http://127.0.0.1:{server.server_address[1]}"
    try:
        page = Page()
        version = f"{WebKit2.get_major_version()}.{WebKit2.get_minor_version()}.{WebKit2.get_micro_version()}"
        for row in ENGINE_ROWS:
            state = page.go(f"{origin}/index.html?start=row:{row}&paused&mute&window=1280x720&samples=0", in_page)
            frames = page.call("return demo.frames;") or 0
            page.wait_for(f"demo.frames >= {frames + 3}", 10)
            with open(os.path.join(args.top, f"tests/production/golden/row_{row:04d}.png"), "rb") as f:
                expected = base64.b64encode(f.read()).decode()
            result = {"state": state}
            if state == "paused":
                result = page.call(f"return await pageChecks.compareCanvas({json.dumps(expected)}, 8);") or {}
            check(f"WebKitGTK {version}: golden row {row}",
                  "different" in result and result["different"] <= 0.002 * result["pixels"], json.dumps(result))
        state = page.go(f"{origin}/index.html?start=row:1860&mute&window=1280x720&samples=0", in_page)
        rate = (page.call("return await pageChecks.rowRate(5);", 30) if state == "playing" else None) or {"state": state}
        check(f"WebKitGTK: rows go by at the music's rate while playing ({json.dumps(rate)})",
              "rate" in rate and abs(rate["rate"] / ROWS_PER_SECOND - 1) <= 0.02 and rate["frames"] >= 20)
    finally:
        server.shutdown()
        sys.stdout.flush()
        os.dup2(saved, 1)
    console.seek(0)
    logged = console.read().decode("utf-8", "replace")
    with open(os.path.join(args.work, "webkit.log"), "w", encoding="utf-8") as f:
        f.write(logged)
    bad = [line for line in logged.splitlines()
           if re.search(r"CONSOLE .*(ERROR|WARN)|WebGL|emscripten GL|this\.program", line)]
    check("WebKitGTK: no error, nor anything of WebGL or the GL emulation, logged", not bad, " | ".join(bad[:3]))
    for line in lines:
        print(line)
    passed = sum(results)
    print(f"{passed} passed, {len(results) - passed} failed")
    return 0 if passed == len(results) else 1


if __name__ == "__main__":
    sys.exit(main())
