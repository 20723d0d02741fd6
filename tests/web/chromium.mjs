// Headless Chromium (Debian's) driven over the Chrome DevTools Protocol with
// node's own WebSocket client (node --experimental-websocket), and a static
// server on 127.0.0.1 that logs every request: what the page tests and the
// web benchmark share.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

export const chromiumFlags = [
  '--headless', '--no-sandbox', '--enable-unsafe-swiftshader', '--disable-quic',
  '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-background-timer-throttling',
  '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows',
];

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.css': 'text/css', '.png': 'image/png', '.ico': 'image/x-icon',
  '.jpg': 'image/jpeg', '.ogg': 'audio/ogg',
};

// Serves `root` on 127.0.0.1; `requests` lists every path asked for, and a
// POST to /tap is kept in `taps` (the analyser tap's reports). With `gzip`
// each file goes gzipped to a browser that takes it, as a static host
// serves it (without a length the browser could count progress against).
export async function serve(root, { gzip = false } = {}) {
  const server = { requests: [], taps: [], gzipped: new Map() };
  server.http = http.createServer((request, response) => {
    server.requests.push(`${request.method} ${request.url}`);
    if (request.method === 'POST' && request.url === '/tap') {
      let body = '';
      request.on('data', (chunk) => { body += chunk; });
      request.on('end', () => {
        try { server.taps.push(JSON.parse(body)); } catch { /* a torn report is dropped */ }
        response.writeHead(204);
        response.end();
      });
      return;
    }
    const file = path.join(root, decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    const headers = { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                      'Cache-Control': 'no-store' };
    if (gzip && /\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
      if (!server.gzipped.has(file)) server.gzipped.set(file, zlib.gzipSync(fs.readFileSync(file), { level: 9 }));
      response.writeHead(200, { ...headers, 'Content-Encoding': 'gzip' });
      response.end(server.gzipped.get(file));
      return;
    }
    response.writeHead(200, headers);
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.http.listen(0, '127.0.0.1', resolve));
  server.origin = `http://127.0.0.1:${server.http.address().port}`;
  server.close = () => new Promise((resolve) => server.http.close(resolve));
  return server;
}

// One CDP connection: send(method, params, sessionId) and events by name.
class Connection {
  constructor(socket) {
    this.socket = socket;
    this.next = 1;
    this.pending = new Map();
    this.listeners = [];
    socket.addEventListener('message', (event) => {
      const message = JSON.parse(event.data);
      if (message.id && this.pending.has(message.id)) {
        const { resolve, reject } = this.pending.get(message.id);
        this.pending.delete(message.id);
        if (message.error) reject(new Error(`${message.error.message} (${message.error.code})`));
        else resolve(message.result);
      } else if (message.method) {
        for (const listener of this.listeners) listener(message);
      }
    });
  }
  send(method, params = {}, sessionId = undefined) {
    const id = this.next++;
    this.socket.send(JSON.stringify({ id, method, params, sessionId }));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
  }
  on(listener) { this.listeners.push(listener); }
}

async function waitForFile(file, seconds) {
  const deadline = Date.now() + seconds * 1000;
  while (Date.now() < deadline) {
    if (fs.existsSync(file)) {
      const text = fs.readFileSync(file, 'utf8');
      if (text.includes('\n')) return text;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return null;
}

// WebGL's renderers: Chromium's own SwiftShader (what a machine without a
// usable GPU gets), or the machine's GL driver through ANGLE's EGL back end
// (here Mesa's llvmpipe, the renderer of the native build), the page
// composited in software either way.
export const renderers = {
  swiftshader: ['--disable-gpu'],
  system: ['--use-angle=gl-egl', '--ignore-gpu-blocklist', '--disable-gpu-compositing'],
};

// Starts Chromium with a fresh profile; resolves to { page, close }, where
// page is the one tab: page.send(method, params), page.events (every event
// of the tab), page.evaluate(expression) and page.waitFor(expression). With
// `autoplay` sound may start without a gesture, as a test needs.
export async function launch({ width = 1280, height = 720, autoplay = true, renderer = 'swiftshader',
                               extraFlags = [] } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'demo-chromium-'));
  const policy = autoplay ? ['--autoplay-policy=no-user-gesture-required'] : [];
  const child = spawn('chromium', [...chromiumFlags, ...renderers[renderer], ...policy, ...extraFlags,
                                   `--user-data-dir=${profile}`,
                                   '--remote-debugging-port=0', `--window-size=${width},${height}`, 'about:blank'],
                      { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr = (stderr + chunk).slice(-4000); });
  // Its helpers (zygote, GPU, renderers) are in its process group: all go.
  const close = async () => {
    const exited = new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
    try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ }
    await exited;
    await new Promise((resolve) => setTimeout(resolve, 200));
    // Chromium's helpers may still be letting go of the profile.
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  };
  const active = await waitForFile(path.join(profile, 'DevToolsActivePort'), 30);
  if (active === null) {
    await close();
    throw new Error(`chromium did not start: ${stderr.trim().split('\n').slice(-3).join(' | ')}`);
  }
  const [port, browserPath] = active.trim().split('\n');
  const socket = new WebSocket(`ws://127.0.0.1:${port}${browserPath}`);
  await new Promise((resolve, reject) => {
    socket.addEventListener('open', resolve, { once: true });
    socket.addEventListener('error', () => reject(new Error('cannot reach chromium over CDP')), { once: true });
  });
  const connection = new Connection(socket);
  const { targetInfos } = await connection.send('Target.getTargets');
  const tab = targetInfos.find((target) => target.type === 'page');
  const { sessionId } = await connection.send('Target.attachToTarget', { targetId: tab.targetId, flatten: true });
  const page = {
    events: [],
    send: (method, params) => connection.send(method, params, sessionId),
  };
  connection.on((message) => { if (message.sessionId === sessionId) page.events.push(message); });
  page.evaluate = async (expression) => {
    const result = await page.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (result.exceptionDetails) {
      throw new Error(`page: ${result.exceptionDetails.exception?.description || result.exceptionDetails.text}`);
    }
    return result.result.value;
  };
  // Polls until `expression` is truthy in the page; its value, or null.
  page.waitFor = async (expression, seconds) => {
    const deadline = Date.now() + seconds * 1000;
    while (Date.now() < deadline) {
      const value = await page.evaluate(expression).catch(() => null);
      if (value) return value;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return null;
  };
  await page.send('Page.enable');
  await page.send('Network.enable');
  await page.send('Log.enable');
  await page.send('Runtime.enable');
  await page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
  return {
    page,
    connection,
    close: async () => {
      socket.close();
      await close();
    },
  };
}

// Every URL the tab asked for since `from` (an index into page.events).
export function requestedUrls(page, from = 0) {
  return page.events.slice(from).filter((e) => e.method === 'Network.requestWillBeSent')
    .map((e) => e.params.request.url);
}

// A URL that leaves this machine's loopback (data: and blob: stay in the page).
export function foreignUrl(url) {
  const parsed = new URL(url);
  if (parsed.protocol === 'data:' || parsed.protocol === 'blob:' || url === 'about:blank') return false;
  return parsed.hostname !== '127.0.0.1';
}

// A click of the person's on the middle of the element matched by `selector`
// (through the browser's input, so the page sees a gesture, which a click()
// from a script is not); false when there is no such element.
export async function clickOn(page, selector) {
  const at = await page.evaluate(`(() => { const e = document.querySelector(${JSON.stringify(selector)});
    if (!e) return null; const r = e.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`);
  if (at === null) return false;
  for (const type of ['mousePressed', 'mouseReleased'])
    await page.send('Input.dispatchMouseEvent', { type, x: at.x, y: at.y, button: 'left', clickCount: 1 });
  return true;
}

// A PNG of the element matched by `selector` at one CSS pixel a pixel.
export async function screenshotOf(page, selector) {
  const box = await page.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)})
    .getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height }; })()`);
  const { data } = await page.send('Page.captureScreenshot',
                                   { format: 'png', clip: { ...box, scale: 1 }, captureBeyondViewport: true });
  return Buffer.from(data, 'base64');
}

// Compares two PNGs in the page itself (the browser decodes them): how many
// pixels differ by more than `tolerance` in any of R, G, B, and the largest
// difference. Sizes that differ give { sizes: [..] }.
export async function comparePngs(page, a, b, tolerance) {
  return page.evaluate(`(async () => {
    const pixels = async (base64) => {
      const bitmap = await createImageBitmap(await (await fetch('data:image/png;base64,' + base64)).blob());
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      return context.getImageData(0, 0, bitmap.width, bitmap.height);
    };
    const a = await pixels(${JSON.stringify(a.toString('base64'))});
    const b = await pixels(${JSON.stringify(b.toString('base64'))});
    if (a.width !== b.width || a.height !== b.height)
      return { sizes: [a.width + 'x' + a.height, b.width + 'x' + b.height] };
    let different = 0, worst = 0;
    for (let i = 0; i < a.data.length; i += 4) {
      const d = Math.max(Math.abs(a.data[i] - b.data[i]), Math.abs(a.data[i + 1] - b.data[i + 1]),
                         Math.abs(a.data[i + 2] - b.data[i + 2]));
      if (d > worst) worst = d;
      if (d > ${tolerance}) different++;
    }
    return { different, worst, pixels: a.width * a.height };
  })()`);
}
