#!/usr/bin/env python3
"""The release archive as a scene archive and a party's rules take it:
  - it unpacks into one folder hero-of-fools-<version>/ holding exactly the
    release's files, the programs executable, every entry at one time;
  - the .nfo is plain ASCII (CR LF lines) of at most 80 columns and states
    the show's credits as the show's own credits picture does
    (tools/pictures/pictures.cpp), the version, every folder and the licence;
  - file_id.diz is at most 45 columns and 10 lines;
  - the screenshot is a 640x360 PNG; the programs are what their platforms
    run (ELF x86-64, PE32+);
  - the archive is at most 20 MB and the page file at most 4.5 MB gzipped.
Usage: check_archive.py ARCHIVE TOP_DIR VERSION
Prints one line a check and 'N passed, N failed'; exits 1 when one failed.
"""
import gzip
import os
import re
import struct
import sys
import zipfile

archive, top, version = sys.argv[1:4]
folder = f'hero-of-fools-{version}/'
expected = {folder + name for name in [
    '', 'file_id.diz', 'hero-of-fools.html', 'hero-of-fools.nfo', 'hero-of-fools.png',
    'linux/', 'linux/hero-of-fools', 'linux/libbass.so', 'linux/brisel2.ogg',
    'windows/', 'windows/demo.exe', 'windows/bass.dll', 'windows/brisel2.ogg', 'windows/README.txt']}
programs = {folder + 'linux/hero-of-fools', folder + 'windows/demo.exe'}
results = []


def check(name, ok, detail=''):
    results.append(bool(ok))
    print(f'{"ok  " if ok else "FAIL"} {name}{"" if ok else ": " + detail}')


def text_lines(data):
    return data.decode('ascii').split('\r\n')


with zipfile.ZipFile(archive) as z:
    infos = z.infolist()
    names = [i.filename for i in infos]
    check('the listing: one folder holding the release\'s files', set(names) == expected,
          f'missing {sorted(expected - set(names))}, extra {sorted(set(names) - expected)}')
    check('entries in sorted order', names == sorted(names), ' '.join(names))
    check('one time for every entry', len({i.date_time for i in infos}) == 1,
          str(sorted({i.date_time for i in infos})))
    modes = {i.filename: (i.external_attr >> 16) & 0o7777 for i in infos}
    wrong = [f'{n} {oct(m)}' for n, m in modes.items()
             if m != (0o755 if n.endswith('/') or n in programs else 0o644)]
    check('permissions: 755 for folders and programs, 644 for the rest', not wrong, ' '.join(wrong))
    read = lambda name: z.read(folder + name) if folder + name in names else b''

    nfo = read('hero-of-fools.nfo')
    ascii_ok = all(b == 13 or b == 10 or 32 <= b < 127 for b in nfo) and b'\n' in nfo
    crlf_ok = nfo.count(b'\n') == nfo.count(b'\r\n')
    check('the .nfo is plain ASCII in CR LF lines', ascii_ok and crlf_ok,
          'characters outside printable ASCII' if not ascii_ok else 'a bare LF')
    lines = text_lines(nfo) if ascii_ok else []
    wide = [f'line {n + 1}: {len(l)}' for n, l in enumerate(lines) if len(l) > 80]
    check('the .nfo is at most 80 columns', lines and not wide, ' '.join(wide))
    # The credits as the show's credits picture states them.
    source = open(f'{top}/tools/pictures/pictures.cpp', encoding='utf-8').read()
    credits = re.search(r'kCredits\s*=\s*((?:\s*"[^"]*")+)', source)
    credit_lines = [l for l in ''.join(re.findall(r'"([^"]*)"', credits.group(1))).replace('\\n', '\n')
                    .split('\n') if '....' in l] if credits else []
    text = '\n'.join(l.strip() for l in lines)
    missing = [l for l in credit_lines if l not in text]
    check('the .nfo states the show\'s credits', credit_lines and not missing,
          f'not in the .nfo: {missing}' if credit_lines else 'no credits found in pictures.cpp')
    named = ['hero-of-fools.html', 'linux/', 'windows/', 'hero-of-fools.png', 'file_id.diz', 'licence',
             version, '--window', '--start', 'Escape']
    check('the .nfo names the version, each folder, the options, the keys and the licence',
          all(n.lower() in text.lower() for n in named),
          ' '.join(n for n in named if n.lower() not in text.lower()))

    diz = read('file_id.diz')
    diz_ok = all(b == 13 or b == 10 or 32 <= b < 127 for b in diz) and diz
    diz_lines = text_lines(diz).copy() if diz_ok else []
    if diz_lines and diz_lines[-1] == '':
        diz_lines.pop()
    check('file_id.diz: ASCII, at most 45 columns and 10 lines',
          diz_lines and len(diz_lines) <= 10 and all(len(l) <= 45 for l in diz_lines),
          f'{len(diz_lines)} lines, widest {max((len(l) for l in diz_lines), default=0)}')

    png = read('hero-of-fools.png')
    size = struct.unpack('>II', png[16:24]) if png[:8] == b'\x89PNG\r\n\x1a\n' else None
    check('the screenshot is a 640x360 PNG', size == (640, 360), str(size))
    elf = read('linux/hero-of-fools')
    check('the Linux program is an x86-64 ELF program', elf[:4] == b'\x7fELF' and elf[18:20] == b'\x3e\x00')
    exe = read('windows/demo.exe')
    pe = struct.unpack('<I', exe[60:64])[0] if exe[:2] == b'MZ' else 0
    check('the Windows program is a PE32+ program', exe[pe:pe + 4] == b'PE\0\0' and
          exe[pe + 24:pe + 26] == b'\x0b\x02')
    page = read('hero-of-fools.html')
    packed = len(gzip.compress(page, 9))
    check(f'the page file: {len(page)} bytes, {packed} gzipped, at most 4.5 MB gzipped',
          page and packed <= 4.5e6)

total = os.path.getsize(archive)
check(f'the archive: {total} bytes, at most 20 MB', total <= 20e6)
passed = sum(results)
print(f'{passed} passed, {len(results) - passed} failed')
sys.exit(0 if passed == len(results) else 1)
