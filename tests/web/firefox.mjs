// The page in Debian's Firefox ESR under the X display in $DISPLAY (headless
// it offers no WebGL here), driven over WebDriver BiDi, which Firefox serves
// itself (--remote-debugging-port), with node's own WebSocket client:
//   - golden frames at a few rows (samples=0) within the native golden
//     test's tolerance, read from the canvas's drawing buffer;
//   - the rows go by at the music's rate while playing (muted);
//   - nothing logged of WebGL or the GL emulation, no error.
// Usage: node --experimental-websocket tests/web/firefox.mjs --site DIR --work DIR --top DIR
// Prints 'ok'/'FAIL' lines and 'N passed, N failed'.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

import { serve } from './chromium.mjs';

const rowsPerSecond = 464 / 15;
export const engineRows = [450, 1000, 2000];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function options() {
  const args = process.argv.slice(2);
  const values = {};
  for (let i = 0; i < args.length; i += 2) values[args[i].replace(/^--/, '')] = args[i + 1];
  for (const name of ['site', 'work', 'top']) {
    if (!values[name]) {
      console.error('usage: firefox.mjs --site DIR --work DIR --top DIR');
      process.exit(2);
    }
  }
  return values;
}

async function freePort() {
  const probe = net.createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

// Firefox with a fresh profile that allows WebGL on a software renderer and
// sound without a gesture, and sends the pages' console to its stdout.
export async function launchFirefox(work) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'demo-firefox-'));
  fs.writeFileSync(path.join(profile, 'user.js'), [
    'user_pref("webgl.force-enabled", true);',
    'user_pref("webgl.disable-fail-if-major-performance-caveat", true);',
    'user_pref("media.autoplay.default", 0);',
    'user_pref("devtools.console.stdout.content", true);',
    'user_pref("browser.shell.checkDefaultBrowser", false);',
    'user_pref("datareporting.policy.dataSubmissionEnabled", false);',
    'user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);',
    '',
  ].join('\n'));
  const port = await freePort();
  const child = spawn('firefox-esr', ['--remote-debugging-port', String(port), '--profile', profile, '--no-remote',
                                      '--new-instance', '--width', '1400', '--height', '860', 'about:blank'],
                      { stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  const firefox = { output: '', profile };
  const take = (chunk) => { firefox.output += chunk; };
  child.stdout.on('data', take);
  child.stderr.on('data', take);
  firefox.close = async () => {
    const exited = new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
    try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ }
    await exited;
    fs.writeFileSync(path.join(work, 'firefox.log'), firefox.output);
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  };
  const deadline = Date.now() + 60000;
  while (!firefox.output.includes('WebDriver BiDi listening') && Date.now() < deadline && child.exitCode === null)
    await sleep(100);
  if (!firefox.output.includes('WebDriver BiDi listening')) {
    await firefox.close();
    throw new Error(`firefox did not start: ${firefox.output.trim().split('\n').slice(-3).join(' | ')}`);
  }
  const socket = new WebSocket(`ws://127.0.0.1:${port}/session`);
  await new Promise((resolve, reject) => {
    socket.addEventListener('open', resolve, { once: true });
    socket.addEventListener('error', () => reject(new Error('cannot reach firefox over BiDi')), { once: true });
  });
  let next = 1;
  const pending = new Map();
  firefox.events = [];
  socket.addEventListener('message', (event) => {
    const message = JSON.parse(event.data);
    if (message.id && pending.has(message.id)) {
      const { resolve, reject } = pending.get(message.id);
      pending.delete(message.id);
      if (message.type === 'error') reject(new Error(`${message.error}: ${message.message}`));
      else resolve(message.result);
    } else if (message.method) {
      firefox.events.push(message);
    }
  });
  firefox.send = (method, params = {}) => {
    const id = next++;
    socket.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
  };
  const closeBrowser = firefox.close;
  firefox.close = async () => {
    socket.close();
    await closeBrowser();
  };
  await firefox.send('session.new', { capabilities: {} });
  await firefox.send('session.subscribe', { events: ['log.entryAdded'] });
  const { contexts } = await firefox.send('browsingContext.getTree', {});
  firefox.context = contexts[0].context;
  // An expression's value, given back as JSON text and parsed.
  firefox.evaluate = async (expression) => {
    const { result, exceptionDetails } = await firefox.send('script.evaluate', {
      expression: `(async () => JSON.stringify(await (${expression})))()`, target: { context: firefox.context },
      awaitPromise: true, resultOwnership: 'none' });
    if (exceptionDetails) throw new Error(`page: ${exceptionDetails.text}`);
    return result.type === 'string' ? JSON.parse(result.value) : undefined;
  };
  firefox.waitFor = async (expression, seconds) => {
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) {
      const value = await firefox.evaluate(expression).catch(() => null);
      if (value) return value;
      await sleep(100);
    }
    return null;
  };
  return firefox;
}

async function main() {
  const { site, work, top } = options();
  fs.mkdirSync(work, { recursive: true });
  const results = [];
  const check = (name, ok, detail = '') => {
    results.push(Boolean(ok));
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${ok ? '' : `: ${detail}`}`);
  };
  const inPage = fs.readFileSync(path.join(top, 'tests/web/in_page.js'), 'utf8');
  const server = await serve(path.resolve(site));
  const firefox = await launchFirefox(work);
  const go = async (query) => {
    await firefox.send('browsingContext.navigate', { context: firefox.context, url: `${server.origin}/index.html${query}`,
                                                     wait: 'complete' });
    const state = await firefox.waitFor(
      'window.demo && (demo.firstFrame || ["error", "ended"].includes(demo.state)) && demo.state', 90);
    await firefox.evaluate(`(() => { ${inPage}; return true; })()`);
    return state;
  };
  try {
    const version = /Mozilla Firefox ([\d.]+\S*)/.exec(firefox.output);
    for (const row of engineRows) {
      const state = await go(`?start=row:${row}&paused&mute&window=1280x720&samples=0`);
      const frames = await firefox.evaluate('demo.frames');
      await firefox.waitFor(`demo.frames >= ${frames + 3}`, 10);
      const expected = fs.readFileSync(path.join(top, `tests/production/golden/row_${String(row).padStart(4, '0')}.png`));
      const result = state === 'paused'
        ? await firefox.evaluate(`pageChecks.compareCanvas(${JSON.stringify(expected.toString('base64'))}, 8)`)
        : { state };
      check(`Firefox${version ? ` ${version[1]}` : ''}: golden row ${row}`,
            result.different !== undefined && result.different <= 0.002 * result.pixels, JSON.stringify(result));
    }
    const state = await go('?start=row:1860&mute&window=1280x720&samples=0');
    const rate = state === 'playing' ? await firefox.evaluate('pageChecks.rowRate(5)') : { state };
    check(`Firefox: rows go by at the music's rate while playing (${JSON.stringify(rate)})`,
          rate.rate !== undefined && Math.abs(rate.rate / rowsPerSecond - 1) <= 0.02 && rate.frames >= 20, '');
    await sleep(500);
    const logged = firefox.events.filter((e) => e.method === 'log.entryAdded')
      .map((e) => `${e.params.level}: ${e.params.text}`);
    const bad = logged.filter((text) => /^error|WebGL|emscripten GL|this\.program/.test(text))
      .concat(firefox.output.split('\n').filter((line) => /WebGL warning|WebGL error|emscripten GL emulation/.test(line)));
    check('Firefox: no error, nor anything of WebGL or the GL emulation, logged', bad.length === 0,
          bad.slice(0, 3).join(' | '));
  } finally {
    await firefox.close().catch((error) => console.error(`firefox.mjs: closing firefox: ${error.message}`));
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
