"""The audio library's renders, native and for node (tests/web/music_render),
compared: each case's samples and the entry points' answers.

The module (libopenmpt) renders bit for bit alike. Where the stream plays,
its samples come from libvorbis, whose floating-point decode differs in the
last bit between Debian's native build and the WebAssembly one (measured on
brisel2.ogg: 44 % of the decoded floats differ, by at most 1.2e-7); after the
conversion to 16 bits a few samples land one step apart. Those cases allow
that much (at most 1 step, in at most 1 sample in 1000) and print what they
found; everything else must be equal.
Usage: music_compare.py NATIVE_DIR NODE_DIR. Prints 'N passed, N failed'."""

import array
import os
import sys

# (file, what, whether the stream plays in it)
CASES = [("whole.raw", "the whole module", False),
         ("stream.raw", "module and stream from the stream's row", True),
         ("seeks.raw", "seeks while playing", True),
         ("end.raw", "the last frame and one past the end", False),
         ("calls.txt", "every entry point's answers", False)]


def main():
    if len(sys.argv) != 3:
        print("usage: music_compare.py NATIVE_DIR NODE_DIR", file=sys.stderr)
        return 2
    native_dir, node_dir = sys.argv[1:]
    passed = failed = 0
    for name, what, stream in CASES:
        try:
            with open(os.path.join(native_dir, name), "rb") as f:
                native = f.read()
            with open(os.path.join(node_dir, name), "rb") as f:
                node = f.read()
        except OSError as error:
            print(f"FAIL {what}: {error}")
            failed += 1
            continue
        if not native or len(native) != len(node):
            print(f"FAIL {what}: {len(native)} bytes natively, {len(node)} under node")
            failed += 1
            continue
        if native == node:
            print(f"ok   {what}: {len(native)} bytes, equal")
            passed += 1
            continue
        first = next(i for i, (a, b) in enumerate(zip(native, node)) if a != b)
        if not stream:
            where = f"frame {first // 4}" if name.endswith(".raw") else f"byte {first}"
            print(f"FAIL {what}: first difference at {where}")
            failed += 1
            continue
        a, b = array.array("h", native), array.array("h", node)
        steps = [abs(x - y) for x, y in zip(a, b) if x != y]
        ok = max(steps) <= 1 and len(steps) * 1000 <= len(a)
        print(f"{'ok  ' if ok else 'FAIL'} {what}: {len(steps)} of {len(a)} samples differ, by at most "
              f"{max(steps)} (the stream's decode)")
        passed += ok
        failed += not ok
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
