// The release's page file opened from the disk (file://) in Firefox (Debian's
// firefox-esr), run under the caller's X display (WebGL 2 needs one there)
// with a fresh profile, driven over WebDriver BiDi:
//   - paused at a row of the closing, it draws its first frame;
//   - from 95 s it plays to the show's end by itself.
// Usage: node --experimental-websocket page_firefox.mjs --page FILE
// Prints one line a check and 'N passed, N failed'.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function firefox() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'demo-firefox-'));
  // WebGL on a software renderer, which Firefox otherwise refuses.
  fs.writeFileSync(path.join(profile, 'user.js'), [
    'user_pref("webgl.force-enabled", true);',
    'user_pref("webgl.disable-fail-if-major-performance-caveat", true);',
    'user_pref("browser.shell.checkDefaultBrowser", false);',
    'user_pref("datareporting.policy.dataSubmissionEnabled", false);',
    'user_pref("app.update.enabled", false);',
    'user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);'].join('\n'));
  const child = spawn('firefox-esr', ['--profile', profile, '--no-remote', '--new-instance',
                                      '--remote-debugging-port=0', 'about:blank'],
                      { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  let stderr = '';
  const address = await new Promise((resolve) => {
    const timer = setTimeout(() => resolve(null), 60000);
    child.stderr.on('data', (chunk) => {
      stderr = (stderr + chunk).slice(-8000);
      const match = /WebDriver BiDi listening on (ws:\/\/[^\s]+)/.exec(stderr);
      if (match) { clearTimeout(timer); resolve(match[1]); }
    });
  });
  const close = async () => {
    try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ }
    await sleep(300);
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  };
  if (address === null) {
    await close();
    throw new Error(`firefox did not start: ${stderr.trim().split('\n').slice(-3).join(' | ')}`);
  }
  const socket = new WebSocket(`${address.replace(/\/$/, '')}/session`);
  await new Promise((resolve, reject) => {
    socket.addEventListener('open', resolve, { once: true });
    socket.addEventListener('error', () => reject(new Error('cannot reach firefox over BiDi')), { once: true });
  });
  let next = 1;
  const pending = new Map();
  socket.addEventListener('message', (event) => {
    const message = JSON.parse(event.data);
    if (message.id && pending.has(message.id)) {
      const { resolve, reject } = pending.get(message.id);
      pending.delete(message.id);
      if (message.type === 'error') reject(new Error(`${message.error}: ${message.message}`));
      else resolve(message.result);
    }
  });
  const send = (method, params = {}) => {
    const id = next++;
    socket.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
  };
  await send('session.new', { capabilities: {} });
  const { contexts } = await send('browsingContext.getTree', {});
  const context = contexts[0].context;
  const evaluate = async (expression) => {
    const result = await send('script.evaluate', { expression: `JSON.stringify(${expression})`,
                                                   target: { context }, awaitPromise: false });
    return result.type === 'success' && result.result.type === 'string' ? JSON.parse(result.result.value) : null;
  };
  const waitFor = async (expression, seconds) => {
    const deadline = Date.now() + seconds * 1000;
    while (Date.now() < deadline) {
      const value = await evaluate(expression).catch(() => null);
      if (value) return value;
      await sleep(100);
    }
    return null;
  };
  return {
    go: (url) => send('browsingContext.navigate', { context, url, wait: 'complete' }),
    evaluate, waitFor,
    close: async () => { socket.close(); await close(); },
  };
}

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
  const browser = await firefox();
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
