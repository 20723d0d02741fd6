// The page and an editor named by a link (in Debian's headless Chromium,
// against the WebSocket editor stand-in tests/web/ws_editor.py):
//   - `?edit=` to this machine (localhost) connects at once, no question;
//   - the editor's export waits for a click: the page offers tracks.tar and
//     nothing is downloaded until the click on the offer, then it is;
//   - `?edit=` to another host (a name the browser is told to resolve to
//     the stand-in's loopback address, so that no traffic leaves the
//     machine) makes the page ask, naming the host, with the show paused;
//     no socket is opened (neither the stand-in's log nor the browser's own
//     network events show one) until the click on "connect", and then the
//     editor is greeted; "play without it" plays on and opens none.
// Usage: node --experimental-websocket tests/web/consent.mjs --site DIR --work DIR --top DIR
// Prints 'ok'/'FAIL' lines and 'N passed, N failed'.
import fs from 'node:fs';
import path from 'node:path';

import { clickOn, launch, serve } from './chromium.mjs';
import { startEditor } from './page.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// A name that is no loopback spelling; the browser resolves it to the
// stand-in's address.
const otherHost = 'editor.example';

function options() {
  const args = process.argv.slice(2);
  const values = {};
  for (let i = 0; i < args.length; i += 2) values[args[i].replace(/^--/, '')] = args[i + 1];
  for (const name of ['site', 'work', 'top']) {
    if (!values[name]) {
      console.error('usage: consent.mjs --site DIR --work DIR --top DIR');
      process.exit(2);
    }
  }
  return values;
}

async function main() {
  const { site, work, top } = options();
  fs.mkdirSync(work, { recursive: true });
  const results = [];
  const check = (name, ok, detail = '') => {
    results.push(Boolean(ok));
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok ? '' : `: ${detail}`}`);
  };

  const server = await serve(path.resolve(site));
  const browser = await launch({ width: 900, height: 600,
                                 extraFlags: [`--host-resolver-rules=MAP ${otherHost} 127.0.0.1`] });
  const { page } = browser;
  const editor = startEditor(top);
  // WebSockets the tab opened since event `from`.
  const socketsOpened = (from) => page.events.slice(from).filter((e) => e.method === 'Network.webSocketCreated')
    .map((e) => e.params.url);
  const go = async (query) => {
    const from = page.events.length;
    await page.send('Page.navigate', { url: `${server.origin}/index.html${query}` });
    await page.waitFor('window.demo && (demo.firstFrame || ["error", "ended"].includes(demo.state))', 60);
    return from;
  };
  try {
    await editor.waitFor(() => editor.count('listening') > 0, 10);
    const port = editor.lines.find((l) => l.startsWith('listening')).split(' ')[1];

    // This machine: at once.
    await go(`?mute&window=640x360&edit=localhost:${port}`);
    const greeted = await editor.waitFor(() => editor.count('greeted') === 1, 10);
    check('an editor on localhost is linked at once, without a question',
          greeted && (await page.evaluate('demo.editor === null && demo.state !== "asking"')),
          `greeted ${editor.count('greeted')}, page ${await page.evaluate('JSON.stringify([demo.state, demo.editor])')}`);

    // The export: offered, downloaded only on the click.
    const downloads = path.join(work, 'consent-downloads');
    fs.rmSync(downloads, { recursive: true, force: true });
    fs.mkdirSync(downloads);
    await browser.connection.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    const archive = path.join(downloads, 'tracks.tar');
    editor.say('save');
    const offered = await page.waitFor('demo.download && demo.download.state === "offered"', 20);
    // Long enough for a download the page started by itself to land.
    await sleep(2000);
    const unasked = fs.readdirSync(downloads);
    check('the editor\'s export is offered and nothing is downloaded before the click',
          offered && unasked.length === 0, `offered ${Boolean(offered)}, in the folder: ${unasked.join(' ')}`);
    if (offered) await clickOn(page, '#download');
    const landed = await editor.waitFor(() => fs.existsSync(archive) && fs.statSync(archive).size > 0, 20);
    check('the click downloads tracks.tar', landed && (await page.evaluate('demo.download.state')) === 'taken',
          `in the folder: ${fs.readdirSync(downloads).join(' ')}`);

    // Another host: the question, and no socket until the click.
    const question = async () => {
      const before = editor.count('accepted');
      const from = await go(`?mute&window=640x360&edit=${otherHost}:${port}`);
      const asking = await page.waitFor('demo.state === "asking" && demo.editor', 20);
      const text = await page.evaluate('document.getElementById("message").textContent');
      const rows = [await page.evaluate('demo.row')];
      await sleep(2000);
      rows.push(await page.evaluate('demo.row'));
      return { before, from, asking, text, held: rows[0] === rows[1] };
    };
    let asked = await question();
    check(`a link to ${otherHost} asks first, naming it, with the show held`,
          asked.asking && asked.text.includes(`${otherHost}:${port}`) && asked.held &&
          (await page.evaluate('document.querySelectorAll("#editor-question button").length')) === 2,
          `asking ${JSON.stringify(asked.asking)}, "${asked.text}", held ${asked.held}`);
    check('no socket is opened while it asks (the editor\'s log, the browser\'s network events)',
          editor.count('accepted') === asked.before && socketsOpened(asked.from).length === 0,
          `accepted ${editor.count('accepted') - asked.before}, sockets ${socketsOpened(asked.from).join(' ')}`);
    if (asked.asking) await clickOn(page, '#editor-question button[data-answer=decline]');
    const playing = await page.waitFor('demo.state === "playing" && demo.row > 5', 20);
    await sleep(1500);
    check('"play without it" plays on and opens no socket',
          playing && editor.count('accepted') === asked.before && socketsOpened(asked.from).length === 0 &&
          (await page.evaluate('demo.editor.answer')) === 'decline',
          `playing ${Boolean(playing)}, accepted ${editor.count('accepted') - asked.before}`);

    asked = await question();
    const greetedBefore = editor.count('greeted');
    if (asked.asking) await clickOn(page, '#editor-question button[data-answer=connect]');
    const linked = await editor.waitFor(() => editor.count('greeted') === greetedBefore + 1, 15);
    check(`"connect" links to ${otherHost}`,
          asked.asking && linked && socketsOpened(asked.from).some((url) => url.includes(otherHost)) &&
          (await page.evaluate('demo.editor.answer')) === 'connect',
          `asking ${Boolean(asked.asking)}, greeted ${editor.count('greeted') - greetedBefore}, ` +
          `sockets ${socketsOpened(asked.from).join(' ')}`);
  } finally {
    editor.child.stdin.end();
    editor.child.kill();
    await browser.close().catch((error) => console.error(`consent.mjs: closing chromium: ${error.message}`));
    await server.close();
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
