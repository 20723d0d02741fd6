// The release's page in one file, opened from the disk (file://) in headless
// Chromium, as a person double-clicks it:
//   - the golden frames of tests/production/golden at two rows, one of the
//     opening and one of the closing, within the web test's tolerance;
//   - it plays: from 95 s to the show's end by itself, the row moving on;
//   - no request leaves the page (every request Chromium makes is the page's
//     own file, or data: and blob: addresses inside it), and no error is
//     thrown.
// Usage: node --experimental-websocket page_file.mjs --page FILE --top DIR --work DIR
// Prints one line a check and 'N passed, N failed'.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { comparePngs, launch, requestedUrls, screenshotOf } from '../web/chromium.mjs';

const goldenRows = [640, 2000];

function options() {
  const args = process.argv.slice(2);
  const values = {};
  for (let i = 0; i < args.length; i += 2) values[args[i].replace(/^--/, '')] = args[i + 1];
  for (const name of ['page', 'work', 'top']) {
    if (!values[name]) {
      console.error('usage: page_file.mjs --page FILE --top DIR --work DIR');
      process.exit(2);
    }
  }
  return values;
}

async function main() {
  const { page: file, work, top } = options();
  fs.mkdirSync(work, { recursive: true });
  const results = [];
  const check = (name, ok, detail = '') => {
    results.push(Boolean(ok));
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok ? '' : `: ${detail}`}`);
  };
  const address = pathToFileURL(path.resolve(file)).href;
  const browser = await launch({ width: 1400, height: 860 });
  const { page } = browser;
  const go = async (query) => {
    await page.send('Page.navigate', { url: `${address}${query}` });
    return page.waitFor('window.demo && (demo.firstFrame || ["error", "ended"].includes(demo.state)) && demo.state',
                        90);
  };
  try {
    for (const row of goldenRows) {
      const state = await go(`?start=row:${row}&paused&mute&window=1280x720`);
      if (state !== 'paused') {
        check(`golden row ${row} from the disk`, false,
              `the page is ${state}: ${await page.evaluate('window.demo && demo.error').catch(() => '?')}`);
        continue;
      }
      const frames = await page.evaluate('demo.frames');
      await page.waitFor(`demo.frames >= ${frames + 3}`, 10);
      const actual = await screenshotOf(page, 'canvas');
      const expected = fs.readFileSync(path.join(top, 'tests/production/golden', `row_${String(row).padStart(4, '0')}.png`));
      const result = await comparePngs(page, actual, expected, 8);
      const ok = result.sizes === undefined && result.different <= 0.002 * result.pixels;
      if (!ok) fs.writeFileSync(path.join(work, `page_file_row_${row}.png`), actual);
      check(`golden row ${row} from the disk`, ok,
            result.sizes ? `size ${result.sizes[0]}, expected ${result.sizes[1]}`
                         : `${result.different} of ${result.pixels} pixels differ by more than 8 (worst ` +
                           `${result.worst}); see ${work}/page_file_row_${row}.png`);
    }

    // Played, muted (a machine without a GPU draws slowly; the clock is the
    // show's own either way), from 95 s to the end by itself.
    const state = await go('?start=95&mute');
    const from = await page.evaluate('demo.row');
    const ended = await page.waitFor('demo.ended', 120);
    const to = await page.evaluate('demo.row');
    check('it plays from 95 s to its end by itself', state !== 'error' && ended && to > from + 100,
          `state ${state}, rows ${from} to ${to}, ended ${ended}`);

    const own = (url) => url === address || url.startsWith(`${address}?`) || url.startsWith(`${address}#`);
    const inside = (url) => url.startsWith('data:') || url.startsWith('blob:') || url === 'about:blank';
    const left = requestedUrls(page).filter((url) => !own(url) && !inside(url));
    check('no request leaves the page', left.length === 0, left.slice(0, 5).join(' '));
    const thrown = page.events.filter((e) => e.method === 'Runtime.exceptionThrown')
      .map((e) => e.params.exceptionDetails.exception?.description || e.params.exceptionDetails.text);
    check('nothing thrown', thrown.length === 0, thrown.slice(0, 3).join(' | '));
  } finally {
    await browser.close().catch((error) => console.error(`page_file.mjs: closing chromium: ${error.message}`));
  }
  const passed = results.filter(Boolean).length;
  console.log(`${passed} passed, ${results.length - passed} failed`);
  process.exitCode = passed === results.length ? 0 : 1;
}

main().catch((error) => {
  console.log(`FAIL ${error.message}`);
  console.log('0 passed, 1 failed');
  process.exitCode = 1;
});
