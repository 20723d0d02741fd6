#!/usr/bin/env python3
"""Makes the built site (build-web/site/) into one HTML file that plays when
opened from the disk, where a page can fetch nothing.

Every file of the site but index.html goes into a table, window.demoFiles
(name -> base64), which the page's loader looks up before it fetches
(web/page.js); a <script src> of the site's is put inline, and any other
src/href naming a file of the site becomes a data: address. Whatever files
the site gains come along. Output is a function of the files alone (sorted
names, no time), so the same site gives the same bytes.

    scripts/single-page.py SITE_DIR OUTPUT_HTML
Exits 1 with one line on stderr when the site has no index.html or a file
it names cannot be read.
"""
import base64
import json
import mimetypes
import os
import re
import sys

TYPES = {'.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream',
         '.png': 'image/png', '.jpg': 'image/jpeg', '.jpeg': 'image/jpeg', '.webp': 'image/webp',
         '.ico': 'image/x-icon', '.svg': 'image/svg+xml', '.css': 'text/css', '.json': 'application/json'}


def fail(text):
    print(f'single-page: {text}', file=sys.stderr)
    sys.exit(1)


def site_files(site):
    files = {}
    for folder, dirs, names in os.walk(site):
        dirs.sort()
        for name in sorted(names):
            full = os.path.join(folder, name)
            files[os.path.relpath(full, site).replace(os.sep, '/')] = full
    return files


def data_url(name, data):
    kind = TYPES.get(os.path.splitext(name)[1].lower()) or mimetypes.guess_type(name)[0] or \
        'application/octet-stream'
    return f'data:{kind};base64,{base64.b64encode(data).decode("ascii")}'


def inline_script(text):
    # Inside <script> only "</script" (any case) ends the element early.
    return re.sub(r'</(script)', r'<\\/\1', text, flags=re.IGNORECASE)


def main():
    if len(sys.argv) != 3:
        print('usage: scripts/single-page.py SITE_DIR OUTPUT_HTML', file=sys.stderr)
        sys.exit(2)
    site, output = sys.argv[1], sys.argv[2]
    files = site_files(site)
    if 'index.html' not in files:
        fail(f'{site} has no index.html')
    try:
        contents = {name: open(path, 'rb').read() for name, path in files.items()}
    except OSError as error:
        fail(f'cannot read {error.filename}: {error.strerror}')
    html = contents.pop('index.html').decode('utf-8')

    def local(reference):
        name = reference.split('?')[0].split('#')[0]
        name = name[2:] if name.startswith('./') else name
        return name if name in contents else None

    # Scripts of the site's own, put inline where they stood (and left out
    # of the table).
    inlined = set()

    def script(match):
        name = local(match.group(2))
        if name is None:
            return match.group(0)
        inlined.add(name)
        attributes = (match.group(1) + match.group(3)).strip()
        text = contents[name].decode('utf-8')
        # An inline script runs where it stands: a deferred one waits for
        # the document as it did.
        if re.search(r'\bdefer\b', attributes):
            attributes = re.sub(r'\s*\bdefer\b(="[^"]*")?', '', attributes).strip()
            text = f"document.addEventListener('DOMContentLoaded', function () {{\n{text}\n}});"
        attributes = ' ' + attributes if attributes else ''
        return f'<script{attributes}>{inline_script(text)}</script>'
    html = re.sub(r'<script\b([^>]*?)\s+src="([^"]+)"([^>]*)>\s*</script>', script, html,
                  flags=re.IGNORECASE)

    # Any other reference to a file of the site: a data: address.
    def reference(match):
        name = local(match.group(2))
        if name is None:
            return match.group(0)
        return f'{match.group(1)}="{data_url(name, contents[name])}"'
    html = re.sub(r'\b(src|href)="([^"]+)"', reference, html, flags=re.IGNORECASE)
    html = re.sub(r'url\((["\']?)([^)"\']+)\1\)',
                  lambda m: f'url("{data_url(local(m.group(2)), contents[local(m.group(2))])}")'
                  if local(m.group(2)) else m.group(0), html)

    # The table comes before the page's first script, which reads it.
    table = {name: base64.b64encode(data).decode('ascii') for name, data in sorted(contents.items())
             if name not in inlined}
    block = '<script>window.demoFiles = ' + json.dumps(table, separators=(',', ':')) + ';</script>\n'
    first = re.search(r'<script\b', html, flags=re.IGNORECASE)
    if first is None:
        fail('index.html has no script')
    html = html[:first.start()] + block + html[first.start():]

    temporary = output + '.part'
    with open(temporary, 'w', encoding='utf-8', newline='\n') as out:
        out.write(html)
    os.replace(temporary, output)


if __name__ == '__main__':
    main()
