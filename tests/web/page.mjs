// The page (scripts/web's build-web/site/) in Debian's headless Chromium:
//   - its files, raw and gzipped, within the budget, and no request beyond
//     127.0.0.1 in any of the runs below (every request is logged);
//   - the golden frames of tests/production/golden drawn by
//     ?start=row:N&paused&mute&window=1280x720&samples=0 within the native
//     golden test's tolerance;
//   - multisampled frames (samples=4, and the default where it chose
//     samples) nearer the show drawn at 3x and filtered down (the native
//     capture's still) than the plain ones;
//   - the page's messages: each names hero-of-fools, none of the GL
//     emulation's; flags take the six words; no WebGL 2 is said; no WebGL
//     error or warning is logged in the whole run;
//   - the link preview's metadata, its image and the icon;
//   - under a 2 Mbit/s link, gzip served: the progress bar rises over the
//     poster, and the first frame comes before the stream, which is handed
//     over where the show is when it arrives (held back to row 1000);
//   - sound heard in real time: an analyser on the page's audio output posts
//     what it hears to the test's server; the opening is audible and the
//     rows go by within 1 % of the music's rate;
//   - the editor link against the WebSocket editor stand-in
//     (tests/web/ws_editor.py): greeting as text, one command a message, a
//     key set shows on the next frames, a row set seeks, pause holds, the
//     row is followed, and the link comes back with the editor.
// Usage: node --experimental-websocket tests/web/page.mjs --site DIR --work DIR --top DIR --native DIR
// Prints 'ok'/'FAIL' lines and 'N passed, N failed'.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import zlib from 'node:zlib';

import { clickOn, comparePngs, foreignUrl, launch, requestedUrls, screenshotOf, serve } from './chromium.mjs';

// The page's files in all, gzipped.
export const budgetBytes = 3.5 * 1000 * 1000;
const rowsPerSecond = 464 / 15;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function options() {
  const args = process.argv.slice(2);
  const values = {};
  for (let i = 0; i < args.length; i += 2) values[args[i].replace(/^--/, '')] = args[i + 1];
  for (const name of ['site', 'work', 'top', 'native']) {
    if (!values[name]) {
      console.error('usage: page.mjs --site DIR --work DIR --top DIR --native DIR');
      process.exit(2);
    }
  }
  return values;
}

export function siteFiles(site) {
  const files = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else files.push(full);
    }
  };
  walk(site);
  return files.map((file) => {
    const bytes = fs.readFileSync(file);
    return { name: path.relative(site, file), raw: bytes.length, gzipped: zlib.gzipSync(bytes, { level: 9 }).length };
  });
}

// The rows of the native golden test, read from its own table.
function goldenRows(top) {
  const text = fs.readFileSync(path.join(top, 'tests/production/golden_rows.h'), 'utf8');
  return [...text.matchAll(/\{(\d+), "([^"]*)"\}/g)].map((m) => ({ row: Number(m[1]), what: m[2] }));
}

// The stand-in as a child: lines it prints are collected; say() drives it.
export function startEditor(top) {
  const child = spawn('python3', [path.join(top, 'tests/web/ws_editor.py'), '0'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const editor = { child, lines: [], say: (line) => child.stdin.write(`${line}\n`) };
  readline.createInterface({ input: child.stdout }).on('line', (line) => editor.lines.push(line));
  editor.count = (prefix) => editor.lines.filter((line) => line.startsWith(prefix)).length;
  editor.rows = () => editor.lines.filter((l) => l.startsWith('row ')).map((l) => Number(l.slice(4)));
  editor.waitFor = async (predicate, seconds) => {
    const deadline = Date.now() + seconds * 1000;
    while (Date.now() < deadline) {
      if (predicate()) return true;
      await sleep(50);
    }
    return predicate();
  };
  return editor;
}


// Every console line the tab logged (the page's own and the browser's).
export function consoleTexts(page) {
  const texts = [];
  for (const event of page.events) {
    if (event.method === 'Runtime.consoleAPICalled')
      texts.push(event.params.args.map((a) => (a.value !== undefined ? String(a.value) : a.description || '')).join(' '));
    else if (event.method === 'Log.entryAdded') texts.push(event.params.entry.text);
    else if (event.method === 'Runtime.exceptionThrown') texts.push(event.params.exceptionDetails.text);
  }
  return texts;
}

// Where a frame differs visibly from the plain one (more than 6 in the sum
// of R, G, B), its error against the reference, and the plain frame's there.
async function errorsAgainst(page, frame, plain, reference) {
  return page.evaluate(`(async () => {
    const pixels = async (base64) => {
      const bitmap = await createImageBitmap(await (await fetch('data:image/png;base64,' + base64)).blob());
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      return context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    };
    const f = await pixels(${JSON.stringify(frame.toString('base64'))});
    const p = await pixels(${JSON.stringify(plain.toString('base64'))});
    const r = await pixels(${JSON.stringify(reference.toString('base64'))});
    if (f.length !== p.length || f.length !== r.length) return { sizes: true };
    const error = (a, b, i) => Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]);
    let differing = 0, frameError = 0, plainError = 0;
    for (let i = 0; i < f.length; i += 4) {
      if (error(f, p, i) <= 6) continue;
      differing++;
      frameError += error(f, r, i);
      plainError += error(p, r, i);
    }
    return { differing, frameError, plainError };
  })()`);
}

// Rows 1000 and 2000 at 1280x720: 4 samples, and the default where it chose
// samples, against the capture's still drawn at 3x and filtered down.
export async function multisampledFrames(page, go, native, work, check) {
  for (const row of [1000, 2000]) {
    const reference = path.join(work, `reference_${row}.png`);
    const drawn = spawnSync(path.join(native, 'demo'), [`--record=${reference}`, '--force', '--size=1280x720',
                                                        `--start=row:${row}`, '--samples=0', '--supersample=3']);
    if (drawn.status !== 0 || !fs.existsSync(reference)) {
      check(`row ${row}: the reference drawn at 3x`, false, String(drawn.stderr));
      continue;
    }
    const shot = async (samples) => {
      await go(`?start=row:${row}&paused&mute&window=1280x720${samples === null ? '' : `&samples=${samples}`}`);
      // The default draws its first frames plain to learn the display's pace.
      if (samples === null) await page.waitFor('demo.frames > 60', 30);
      else await page.waitFor('demo.frames > 3', 10);
      return { png: await screenshotOf(page, 'canvas'), samples: await page.evaluate('demo.samples'),
               sampling: await page.evaluate('demo.sampling') };
    };
    const plain = await shot(0);
    const four = await shot(4);
    const auto = await shot(null);
    const expected = fs.readFileSync(reference);
    const measured = await errorsAgainst(page, four.png, plain.png, expected);
    // Few polygon edges show at these rows (the native capture's 4 samples
    // differ from its plain frame in about 60 and 200 pixels at 1280x720):
    // where they differ, the multisampled pixels are the nearer ones.
    check(`row ${row}: 4 samples nearer the 3x reference than plain (${JSON.stringify(measured)})`,
          four.samples === 4 && four.sampling === 'asked' && measured.differing >= 40 &&
          measured.frameError < measured.plainError, `samples ${four.samples} (${four.sampling})`);
    if (auto.samples > 0) {
      const chosen = await errorsAgainst(page, auto.png, plain.png, expected);
      check(`row ${row}: the default (${auto.samples} samples chosen) nearer the reference than plain`,
            chosen.frameError < chosen.plainError, JSON.stringify(chosen));
    } else {
      const same = await comparePngs(page, auto.png, plain.png, 0);
      check(`row ${row}: the default (plain chosen: ${auto.sampling}) is the plain frame`,
            auto.sampling === 'auto' && same.different === 0, JSON.stringify(same));
    }
  }
}

// Bad queries end in one message naming the program, flags take the six
// words, and a browser without WebGL 2 is told so.
export async function messagesAndFlags(page, go, server, check) {
  const emulation = /emscripten|GL emulation|this\.program/;
  const cases = [
    { query: '?help', state: 'ended', says: /^Usage: hero-of-fools /m },
    { query: '?version', state: 'ended', says: /^hero-of-fools /m },
    { query: '?start=abc', state: 'error', says: /^hero-of-fools: .*\nTry 'hero-of-fools --help'/ },
    { query: '?samples=many', state: 'error', says: /^hero-of-fools: / },
    { query: '?record=show.mp4', state: 'error', says: /^hero-of-fools: record: not offered in the browser$/ },
    { query: '?mute=maybe', state: 'error', says: /^hero-of-fools: .*mute/ },
    { query: '?mute=1&paused=true&start=row:2000&samples=0', state: 'paused' },
    { query: '?mute=yes&paused=no&start=row:100&samples=0', state: 'playing' },
    { query: '?mute=true&paused=false&loop=0&samples=0', state: 'playing' },
    { query: '?mute&paused=1&loop=no&samples=0', state: 'paused' },
    { query: '?mute=0&start=row:20&paused=yes&samples=0', state: 'paused' },
  ];
  for (const c of cases) {
    const state = await go(c.query);
    const text = await page.evaluate('document.getElementById("message").textContent');
    const ok = state === c.state && (!c.says || c.says.test(text)) && !emulation.test(text) &&
               (c.state !== 'error' || text.split('\n').length <= 2);
    check(`${c.query}: ${c.state}${c.says ? ', naming hero-of-fools' : ''}`, ok, `${state}: ${JSON.stringify(text)}`);
  }
  const { identifier } = await page.send('Page.addScriptToEvaluateOnNewDocument', {
    source: 'HTMLCanvasElement.prototype.getContext = function () { return null; };' });
  const state = await go('?mute');
  const text = await page.evaluate('document.getElementById("message").textContent');
  await page.send('Page.removeScriptToEvaluateOnNewDocument', { identifier });
  check('a browser without WebGL 2 is told so', state === 'error' && /^hero-of-fools: .*WebGL 2/.test(text), text);
}

// The Open Graph and Twitter card metadata, the image and the icon they name.
export async function linkPreview(page, server, check) {
  await page.send('Page.navigate', { url: `${server.origin}/index.html?help` });
  await page.waitFor('window.demo && demo.state === "ended"', 60);
  const html = await page.evaluate(`fetch('/index.html').then((response) => response.text())`);
  const meta = (key) => {
    const match = new RegExp(`<meta (?:property|name)="${key}" content="([^"]*)"`).exec(html);
    return match ? match[1] : null;
  };
  const wanted = ['og:title', 'og:description', 'og:image', 'og:image:width', 'og:image:height', 'twitter:card',
                  'twitter:title', 'twitter:description', 'twitter:image'];
  const missing = wanted.filter((key) => !meta(key));
  check('the page carries Open Graph and Twitter card metadata', missing.length === 0 &&
        meta('twitter:card') === 'summary_large_image', `missing ${missing.join(' ')}`);
  const icon = /<link rel="icon"[^>]* href="([^"]+)"/.exec(html);
  const image = meta('og:image');
  const sizeOf = async (address) => {
    const url = new URL(address, `${server.origin}/index.html`).href;
    return page.evaluate(`(async () => {
      const response = await fetch(${JSON.stringify(url)});
      if (!response.ok) return 'HTTP ' + response.status;
      const bitmap = await createImageBitmap(await response.blob());
      return bitmap.width + 'x' + bitmap.height;
    })()`);
  };
  const imageSize = image ? await sizeOf(image) : 'none';
  const iconSize = icon ? await sizeOf(icon[1]) : 'none';
  check(`the preview image (${image}: ${imageSize}) and the icon (${icon && icon[1]}: ${iconSize}) are there`,
        imageSize === `${meta('og:image:width')}x${meta('og:image:height')}` && imageSize === '1200x630' &&
        iconSize === '32x32' && meta('twitter:image') === image, '');
}

// Under a 2 Mbit/s link with 150 ms round trips, gzip served: the progress
// bar over the poster shows rising values, the first frame comes before the
// stream; a stream held back until row 1000 is handed over there, and the
// show plays on from where it was.
export async function slowLink(page, origin, check) {
  await page.send('Network.emulateNetworkConditions', { offline: false, latency: 150,
                                                        downloadThroughput: 2e6 / 8, uploadThroughput: 1e6 / 8 });
  await page.send('Fetch.enable', { patterns: [{ urlPattern: '*brisel2.ogg*', requestStage: 'Request' }] });
  const held = [];
  const from = page.events.length;
  await page.send('Page.navigate', { url: `${origin}/index.html?mute&samples=0&start=row:900` });
  const shown = [];
  let posterShown = false;
  const deadline = Date.now() + 90000;
  let first = null;
  while (Date.now() < deadline) {
    const now = await page.evaluate(`window.demo ? { loaded: Number(document.getElementById('progress').value),
      bar: !document.getElementById('progress').hidden, poster: document.getElementById('poster').complete &&
      document.getElementById('poster').naturalWidth > 0 && !document.getElementById('poster').hidden,
      first: demo.firstFrame, stream: demo.streamRow, state: demo.state } : null`).catch(() => null);
    if (now && now.bar && (shown.length === 0 || now.loaded !== shown[shown.length - 1])) shown.push(now.loaded);
    if (now && now.poster) posterShown = true;
    if (now && (now.first || now.state === 'error')) {
      first = now;
      break;
    }
    await sleep(100);
  }
  const rising = shown.filter((v, i) => v > 0 && (i === 0 || v > shown[i - 1]));
  check(`under 2 Mbit/s the progress bar rises over the poster before the first frame (${shown.map((v) => v.toFixed(2)).join(' ')})`,
        first && first.first && posterShown && rising.length >= 3, JSON.stringify(first));
  check('the first frame comes before the stream', first && first.first && first.stream === null, JSON.stringify(first));
  // The stream's request waits until the show is past row 1000.
  const paused = await (async () => {
    const end = Date.now() + 60000;
    while (Date.now() < end) {
      const event = page.events.slice(from).find((e) => e.method === 'Fetch.requestPaused');
      if (event) return event;
      await sleep(100);
    }
    return null;
  })();
  await page.send('Network.emulateNetworkConditions', { offline: false, latency: 0, downloadThroughput: -1,
                                                        uploadThroughput: -1 });
  const reached = paused && await page.waitFor('demo.row >= 1000', 60);
  if (paused) await page.send('Fetch.continueRequest', { requestId: paused.params.requestId });
  const handed = reached && await page.waitFor('demo.streamRow !== null && demo.streamRow', 30);
  const after = handed ? await page.waitFor(`demo.row > ${handed + 15} && demo.row`, 30) : null;
  check(`a stream held back to row 1000 is handed over there and the show plays on (at row ${handed}, then ${after})`,
        handed >= 1000 && handed < 1100 && after > handed && after < handed + 200, `paused request: ${Boolean(paused)}`);
  await page.send('Fetch.disable');
}

async function main() {
  const { site, work, top, native } = options();
  fs.mkdirSync(work, { recursive: true });
  const results = [];
  const check = (name, ok, detail = '') => {
    results.push(Boolean(ok));
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok ? '' : `: ${detail}`}`);
  };

  // The files against the budget.
  const files = siteFiles(site);
  const raw = files.reduce((sum, f) => sum + f.raw, 0);
  const gzipped = files.reduce((sum, f) => sum + f.gzipped, 0);
  for (const f of files) console.log(`     ${f.name}: ${f.raw} bytes, ${f.gzipped} gzipped`);
  check(`the page's files: ${raw} bytes, ${gzipped} gzipped, within ${budgetBytes} gzipped`,
        gzipped <= budgetBytes && files.some((f) => f.name === 'index.html'), files.map((f) => f.name).join(' '));

  const server = await serve(path.resolve(site));
  const browser = await launch({ width: 1400, height: 860 });
  const { page } = browser;
  const go = async (query) => {
    await page.send('Page.navigate', { url: `${server.origin}/index.html${query}` });
    return page.waitFor('window.demo && (demo.firstFrame || ["error", "ended"].includes(demo.state)) && demo.state',
                        60);
  };
  try {
    // Golden frames, as the native test draws them.
    const golden = path.join(top, 'tests/production/golden');
    for (const { row, what } of goldenRows(top)) {
      const state = await go(`?start=row:${row}&paused&mute&window=1280x720&samples=0`);
      // The end's row ends the show once its frame is drawn.
      if (!(await page.evaluate('demo.firstFrame')) || !['paused', 'ended'].includes(state)) {
        check(`golden row ${row} (${what})`, false,
              `the page is ${state}: ${await page.evaluate('window.demo && demo.error').catch(() => '?')}`);
        continue;
      }
      // A few more frames: the paused frame is drawn again, never another row.
      const frames = await page.evaluate('demo.frames');
      if (state === 'paused') await page.waitFor(`demo.frames >= ${frames + 3}`, 10);
      // The ended page offers to play again over the last frame: the frame is what is compared.
      if (state === 'ended') await page.evaluate('document.getElementById("overlay").hidden = true');
      const actual = await screenshotOf(page, 'canvas');
      const expected = fs.readFileSync(path.join(golden, `row_${String(row).padStart(4, '0')}.png`));
      const result = await comparePngs(page, actual, expected, 8);
      const ok = result.sizes === undefined && result.different <= 0.002 * result.pixels;
      if (!ok) fs.writeFileSync(path.join(work, `golden_row_${row}.chromium.png`), actual);
      check(`golden row ${row} (${what})`, ok,
            result.sizes ? `size ${result.sizes[0]}, expected ${result.sizes[1]}`
                         : `${result.different} of ${result.pixels} pixels differ by more than 8 (worst ` +
                           `${result.worst}); see ${work}/golden_row_${row}.chromium.png`);
    }

    await multisampledFrames(page, go, native, work, check);
    await messagesAndFlags(page, go, server, check);
    await linkPreview(page, server, check);

    // Sound in real time, from the start.
    const state = await go('');
    const tapped = state && await page.waitFor('demo.audio', 20) !== null;
    if (!tapped) {
      check('the opening is audible', false, `no sound started (page ${state})`);
      check('rows go by at the music\'s rate', false, 'no sound');
    } else {
      await page.evaluate(`(() => {
        const { context, node } = demo.audio;
        const analyser = context.createAnalyser();
        analyser.fftSize = 2048;
        node.connect(analyser);
        const samples = new Float32Array(analyser.fftSize);
        const started = performance.now();
        const timer = setInterval(() => {
          analyser.getFloatTimeDomainData(samples);
          let sum = 0;
          for (const s of samples) sum += s * s;
          const report = { ms: performance.now() - started, rms: Math.sqrt(sum / samples.length), row: demo.row,
                           rate: context.sampleRate };
          fetch('/tap', { method: 'POST', body: JSON.stringify(report) });
          if (report.ms > 8000) clearInterval(timer);
        }, 100);
      })()`);
      await sleep(9000);
      const taps = server.taps.slice().sort((a, b) => a.ms - b.ms);
      const loud = taps.filter((t) => t.ms < 3000 && t.rms > 0.01);
      check('the opening is audible', loud.length >= 5,
            `${taps.length} reports, RMS in the first 3 s at most ${Math.max(0, ...taps.map((t) => t.rms))}`);
      // The row rate: least squares of row over wall time, past the first second.
      const span = taps.filter((t) => t.ms > 1000);
      const n = span.length;
      const mx = span.reduce((s, t) => s + t.ms, 0) / n;
      const my = span.reduce((s, t) => s + t.row, 0) / n;
      const slope = span.reduce((s, t) => s + (t.ms - mx) * (t.row - my), 0) /
                    span.reduce((s, t) => s + (t.ms - mx) ** 2, 0) * 1000;
      check(`rows go by at the music's rate (${slope.toFixed(3)} rows/s, music ${rowsPerSecond.toFixed(3)})`,
            n >= 20 && Math.abs(slope / rowsPerSecond - 1) <= 0.01, `${n} reports`);
    }

    // A slow link, gzip served.
    const gzipServer = await serve(path.resolve(site), { gzip: true });
    try {
      await slowLink(page, gzipServer.origin, check);
    } finally {
      await gzipServer.close();
    }

    // The editor link.
    const editor = startEditor(top);
    try {
      await editor.waitFor(() => editor.count('listening') > 0, 10);
      const port = editor.lines.find((l) => l.startsWith('listening')).split(' ')[1];
      // Plain drawing: frames are compared before and after an edit.
      await go(`?mute&window=640x360&samples=0&edit=127.0.0.1:${port}`);
      const greeted = await editor.waitFor(() => editor.count('greeted') === 1 && editor.count('track ') === 22, 10);
      check('the page greets the editor in text and asks for its 22 tracks, one command a message', greeted,
            editor.lines.slice(-5).join(' | '));
      editor.say('pause 1');
      editor.say('row 450');
      const seeked = await page.waitFor('demo.state === "paused" && demo.row >= 450 && demo.row < 451', 5);
      check('a row set seeks, and the editor\'s pause holds', seeked,
            `page at row ${await page.evaluate('demo.row')}, ${await page.evaluate('demo.state')}`);
      await sleep(500);
      const held = await page.evaluate('demo.row');
      const before = await screenshotOf(page, 'canvas');
      // The tracks are the editor's now, all empty: the scene track set to
      // the closing from row 0 changes what this row shows, and deleting
      // the key brings the frame back.
      editor.say('key 1 0 2 0');
      await sleep(500);
      const keyed = await screenshotOf(page, 'canvas');
      const changed = await comparePngs(page, before, keyed, 8);
      check('a key set shows on the next frames', changed.different > 0.01 * changed.pixels,
            `${changed.different} of ${changed.pixels} pixels changed`);
      editor.say('delete 1 0');
      await sleep(500);
      const back = await comparePngs(page, before, await screenshotOf(page, 'canvas'), 8);
      check('a key deleted shows too', back.different <= 0.002 * back.pixels,
            `${back.different} of ${back.pixels} pixels differ from the frame before the key`);
      check('pause holds the row', Math.abs((await page.evaluate('demo.row')) - held) < 1e-6 &&
            editor.rows().every((r) => r <= 451), `row ${await page.evaluate('demo.row')} after ${held}`);
      const told = editor.rows().length;
      editor.say('pause 0');
      const followed = await editor.waitFor(() => editor.rows().slice(told).some((r) => r > 455), 5);
      check('the editor follows the playing row', followed, editor.rows().slice(told, told + 5).join(' '));
      // The editor's save: the track files come down as the browser's downloads.
      const downloads = path.join(work, 'downloads');
      fs.rmSync(downloads, { recursive: true, force: true });
      fs.mkdirSync(downloads);
      await browser.connection.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
      editor.say('key 1 0 2 0');
      editor.say('save');
      // The page offers the archive; the download is the person's click.
      if (await page.waitFor('demo.download && demo.download.state === "offered"', 20)) await clickOn(page, '#download');
      // One archive, tracks.tar, unpacking into tracks/ as the native export writes it.
      const archive = path.join(downloads, 'tracks.tar');
      await editor.waitFor(() => fs.existsSync(archive) && fs.statSync(archive).size > 0, 20);
      await sleep(500);
      const unpacked = path.join(work, 'downloads-unpacked');
      fs.rmSync(unpacked, { recursive: true, force: true });
      fs.mkdirSync(unpacked);
      const untar = fs.existsSync(archive) ? spawnSync('tar', ['-xf', archive, '-C', unpacked]) : { status: 1 };
      const trackDir = path.join(unpacked, 'tracks');
      const saved = untar.status === 0 && fs.existsSync(trackDir)
        ? fs.readdirSync(trackDir).filter((name) => /^sync_.*\.vemb$/.test(name)) : [];
      const sizes = Object.fromEntries(saved.map((n) => [n, fs.statSync(path.join(trackDir, n)).size]));
      check('the editor\'s save offers the 22 track files for download (tracks.tar)', saved.length === 22 &&
            sizes['sync_scene.vemb'] > sizes['sync_glasses.vemb'], JSON.stringify(sizes));
      editor.say('stop');
      await sleep(1500);
      editor.say('start');
      const again = await editor.waitFor(() => editor.count('greeted') === 2 && editor.count('track ') === 44, 10);
      check('the link comes back when the editor does', again, editor.lines.slice(-3).join(' | '));
      check('no message broke the protocol\'s WebSocket form', editor.count('fault') === 0,
            editor.lines.filter((l) => l.startsWith('fault')).join(' | '));
    } finally {
      editor.child.stdin.end();
      editor.child.kill();
    }

    // Chromium's GPU process notes where a read waits for drawing ("GPU stall
    // due to ReadPixels", on SwiftShader when the kept backdrop is copied from
    // the canvas): a note on its own speed, not a fault in the page's calls.
    const logged = consoleTexts(page)
      .filter((text) => /WebGL|GL_INVALID|INVALID_ENUM|INVALID_OPERATION|emscripten GL|this\.program/.test(text))
      .filter((text) => !/GPU stall due to ReadPixels/.test(text));
    check('no WebGL error or warning, nor the GL emulation\'s, logged in the whole run', logged.length === 0,
          logged.slice(0, 3).join(' | '));

    const foreign = requestedUrls(page).filter(foreignUrl);
    fs.writeFileSync(path.join(work, 'requests.log'), `${server.requests.join('\n')}\n`);
    check(`no request beyond 127.0.0.1 (${server.requests.length} requests served, in ${work}/requests.log)`,
          foreign.length === 0, foreign.slice(0, 5).join(' '));
  } finally {
    await browser.close().catch((error) => console.error(`page.mjs: closing chromium: ${error.message}`));
    await server.close();
  }
  const passed = results.filter(Boolean).length;
  console.log(`${passed} passed, ${results.length - passed} failed`);
  process.exitCode = passed === results.length ? 0 : 1;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  main().catch((error) => {
    console.log(`FAIL ${error.message}`);
    console.log('0 passed, 1 failed');
    process.exitCode = 1;
  });
}
