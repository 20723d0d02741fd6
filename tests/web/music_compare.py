"""The audio library's renders, native and for node (tests/web/music_render),
compared bit for bit: each case's samples and the entry points' answers.
Usage: music_compare.py NATIVE_DIR NODE_DIR. Prints 'N passed, N failed'."""

import os
import sys

CASES = [("whole.raw", "the whole module"), ("stream.raw", "module and stream from the stream's row"),
         ("seeks.raw", "seeks while playing"), ("end.raw", "the last frame and one past the end"),
         ("calls.txt", "every entry point's answers")]


def main():
    if len(sys.argv) != 3:
        print("usage: music_compare.py NATIVE_DIR NODE_DIR", file=sys.stderr)
        return 2
    native_dir, node_dir = sys.argv[1:]
    passed = failed = 0
    for name, what in CASES:
        try:
            with open(os.path.join(native_dir, name), "rb") as f:
                native = f.read()
            with open(os.path.join(node_dir, name), "rb") as f:
                node = f.read()
        except OSError as error:
            print(f"FAIL {what}: {error}")
            failed += 1
            continue
        if native == node and native:
            print(f"ok   {what} ({len(native)} bytes)")
            passed += 1
            continue
        first = next((i for i, (a, b) in enumerate(zip(native, node)) if a != b), min(len(native), len(node)))
        where = f"frame {first // 4}" if name.endswith(".raw") else f"byte {first}"
        print(f"FAIL {what}: {len(native)} bytes natively, {len(node)} under node, first difference at {where}")
        failed += 1
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
