// The release's page file opened from the disk (file://) in Firefox (Debian's
// firefox-esr), run under the caller's X display (WebGL 2 needs one there)
// with a fresh profile, driven over WebDriver BiDi:
//   - paused at a row of the closing, it draws its first frame;
//   - from 95 s it plays to the show's end by itself.
// Usage: node --experimental-websocket page_firefox.mjs --page FILE
// Prints one line a check and 'N passed, N failed'.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { launchFirefox } from '../web/firefox.mjs';

async function main() {
  const args = process.argv.slice(2);
  const file = args[0] === '--page' ? args[1] : null;
  if (!file) {
    console.error('usage: page_firefox.mjs --page FILE');
    process.exit(2);
  }
  const address = pathToFileURL(path.resolve(file)).href;
  const results = [];
  const check = (name, ok, detail = '') => {
    results.push(Boolean(ok));
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok ? '' : `: ${detail}`}`);
  };
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'demo-release-firefox-'));
  const browser = await launchFirefox(work);
  browser.go = (url) => browser.send('browsingContext.navigate', { context: browser.context, url, wait: 'complete' });
  try {
    await browser.go(`${address}?start=row:2000&paused&mute&window=1280x720`);
    const paused = await browser.waitFor('window.demo && demo.firstFrame && demo.state', 120);
    check('Firefox from the disk: the first frame, paused', paused === 'paused',
          `state ${paused}, ${JSON.stringify(await browser.evaluate('window.demo && demo.error'))}`);
    await browser.go(`${address}?start=95&mute`);
    const ended = await browser.waitFor('window.demo && demo.ended', 180);
    check('Firefox from the disk: plays from 95 s to its end by itself', ended,
          `state ${JSON.stringify(await browser.evaluate('window.demo && [demo.state, demo.row, demo.error]'))}`);
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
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
