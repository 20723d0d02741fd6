// The page (scripts/web's build-web/site/) in Debian's headless Chromium:
//   - its files, raw and gzipped, within the budget, and no request beyond
//     127.0.0.1 in any of the runs below (every request is logged);
//   - the golden frames of tests/production/golden drawn by
//     ?start=row:N&paused&mute&window=1280x720 within the native golden
//     test's tolerance;
//   - sound heard in real time: an analyser on the page's audio output posts
//     what it hears to the test's server; the opening is audible and the
//     rows go by within 1 % of the music's rate;
//   - the editor link against the WebSocket editor stand-in
//     (tests/web/ws_editor.py): greeting as text, one command a message, a
//     key set shows on the next frames, a row set seeks, pause holds, the
//     row is followed, and the link comes back with the editor.
// Usage: node --experimental-websocket tests/web/page.mjs --site DIR --work DIR --top DIR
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
  for (const name of ['site', 'work', 'top']) {
    if (!values[name]) {
      console.error('usage: page.mjs --site DIR --work DIR --top DIR');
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

async function main() {
  const { site, work, top } = options();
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
      const state = await go(`?start=row:${row}&paused&mute&window=1280x720`);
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

    // The editor link.
    const editor = startEditor(top);
    try {
      await editor.waitFor(() => editor.count('listening') > 0, 10);
      const port = editor.lines.find((l) => l.startsWith('listening')).split(' ')[1];
      await go(`?mute&window=640x360&edit=127.0.0.1:${port}`);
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
