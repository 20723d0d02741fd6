// The page's benchmark, printed as a table:
//   - the page's files in all, raw and gzipped (level 9), against 3.5 MB,
//     and what the first frame needs (all but the stream and the preview
//     image) against 2.3 MB;
//   - navigation to the first frame, gzip served, in headless Chromium: on
//     the loopback, and under its network emulation at 10 Mbit/s with 40 ms
//     round trips and at 2 Mbit/s with 150 ms (median of 3 loads each, the
//     cache off);
//   - click to first frame in headless Chromium: the page waiting for its
//     click (no autoplay), a real mouse click through the DevTools protocol,
//     until the first frame drawn playing (median of 5 loads);
//   - the busy closing's frame time in Chromium beside the native offscreen
//     frame at the same size, measured in this run: the page plays 35-75 s
//     muted with the browser's frame-rate limit off, four spans of 4 s of
//     real time, and the mean frame interval is taken (the browser's own
//     compositing included: composited in software, every frame is read
//     back, so each one counted was drawn whole). Chromium draws WebGL with
//     the machine's GL driver (Mesa's llvmpipe, the native build's renderer,
//     so the ratio is the browser path's own cost), and, for comparison,
//     with its own SwiftShader (a machine without a usable GPU); the native
//     frame is bench/web/native_closing's median, drawn and finished. The
//     same multisampled (4 samples) on the machine's GL, beside the native
//     offscreen frame of 4 samples.
// Usage: node --experimental-websocket bench/web/web_bench.mjs SITE NATIVE_CLOSING [WIDTHxHEIGHT]
import { execFileSync } from 'node:child_process';
import path from 'node:path';

import { launch, serve } from '../../tests/web/chromium.mjs';
import { budgetBytes, siteFiles } from '../../tests/web/page.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function clickToFirstFrame(server, size) {
  const browser = await launch({ width: 1400, height: 860, autoplay: false });
  const { page } = browser;
  const times = [];
  try {
    for (let run = 0; run < 5; ++run) {
      await page.send('Page.navigate', { url: `${server.origin}/index.html?window=${size}` });
      if (!(await page.waitFor('window.demo && demo.state === "waiting"', 60))) {
        throw new Error(`the page never waited for a click (${await page.evaluate('window.demo && demo.state')})`);
      }
      // Timed in the page: from the click's event to the first frame the
      // show draws playing (while waiting it stands on its first frame under
      // the title).
      await page.evaluate(`(() => {
        window.benchClick = null; window.benchFirst = null;
        let framesAtClick = 0;
        addEventListener('mousedown', () => { benchClick = performance.now(); framesAtClick = demo.frames; },
                         { capture: true, once: true });
        const watch = () => {
          if (benchClick !== null && demo.state === 'playing' && demo.frames > framesAtClick)
            benchFirst = performance.now();
          else requestAnimationFrame(watch);
        };
        requestAnimationFrame(watch);
      })()`);
      for (const type of ['mousePressed', 'mouseReleased']) {
        await page.send('Input.dispatchMouseEvent', { type, x: 700, y: 430, button: 'left', clickCount: 1 });
      }
      const ms = await page.waitFor('benchFirst !== null && benchFirst - benchClick', 30);
      if (ms === null) throw new Error('no first frame after the click');
      times.push(ms);
    }
  } finally {
    await browser.close();
  }
  return times;
}

// What the first frame waits for: everything but the stream (fetched once
// the show runs) and the link preview's image.
export const afterStart = ['brisel2.ogg', 'preview.jpg'];
const firstFrameBudget = 2.3e6;

const links = [
  { label: 'the loopback', conditions: null, goal: 800 },
  { label: '10 Mbit/s, 40 ms', conditions: { latency: 40, downloadThroughput: 10e6 / 8, uploadThroughput: 5e6 / 8 },
    goal: 3000 },
  { label: '2 Mbit/s, 150 ms', conditions: { latency: 150, downloadThroughput: 2e6 / 8, uploadThroughput: 1e6 / 8 },
    goal: 10000 },
];

// From the navigation's start to the first frame, as a new viewer meets the
// page (no autoplay: it stands on its first frame under "click to play").
async function navigationToFirstFrame(origin) {
  const browser = await launch({ width: 1400, height: 860, autoplay: false });
  const { page } = browser;
  const results = [];
  try {
    await page.send('Network.setCacheDisabled', { cacheDisabled: true });
    for (const link of links) {
      await page.send('Network.emulateNetworkConditions', link.conditions ? { offline: false, ...link.conditions }
        : { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
      const times = [];
      for (let run = 0; run < 3; ++run) {
        await page.send('Page.navigate', { url: 'about:blank' });
        await sleep(300);
        await page.send('Page.navigate', { url: `${origin}/index.html` });
        const ms = await page.waitFor('window.demo && demo.firstFrameAt', 120);
        if (ms === null) throw new Error(`no first frame over ${link.label}`);
        times.push(ms);
      }
      results.push({ ...link, times });
    }
  } finally {
    await browser.close();
  }
  return results;
}

async function closingFrames(server, size, renderer, samples = 0) {
  const browser = await launch({ width: 1400, height: 860, renderer,
                                 extraFlags: ['--disable-frame-rate-limit', '--disable-gpu-vsync'] });
  const { page } = browser;
  const intervals = [];
  try {
    await page.send('Page.navigate', { url: `${server.origin}/index.html?paused&mute` });
    intervals.renderer = await page.evaluate(`(() => {
      const gl = document.createElement('canvas').getContext('webgl2');
      const info = gl && gl.getExtension('WEBGL_debug_renderer_info');
      return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : 'no WebGL 2';
    })()`);
    for (const start of [35, 45, 55, 65]) {
      await page.send('Page.navigate',
                      { url: `${server.origin}/index.html?start=${start}&mute&window=${size}&samples=${samples}` });
      if (!(await page.waitFor('window.demo && demo.firstFrame', 60))) throw new Error('the page drew no frame');
      if ((await page.evaluate('demo.samples')) !== samples) throw new Error(`not ${samples} samples here`);
      await sleep(1000);  // past the first frames' uploads
      const [f0, t0] = await page.evaluate('[demo.frames, performance.now()]');
      await sleep(4000);
      const [f1, t1] = await page.evaluate('[demo.frames, performance.now()]');
      intervals.push((t1 - t0) / (f1 - f0));
    }
  } finally {
    await browser.close();
  }
  return intervals;
}

async function main() {
  const [site, nativeClosing, size = '1280x720'] = process.argv.slice(2);
  if (!site || !nativeClosing || !/^\d+x\d+$/.test(size)) {
    console.error('usage: web_bench.mjs SITE NATIVE_CLOSING [WIDTHxHEIGHT]');
    process.exit(2);
  }
  const files = siteFiles(site);
  const raw = files.reduce((sum, f) => sum + f.raw, 0);
  const gzipped = files.reduce((sum, f) => sum + f.gzipped, 0);
  const [width, height] = size.split('x');
  const nativeFrame = (...extra) => execFileSync(nativeClosing, [width, height, ...extra],
                                                  { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] })
    .match(/: ([\d.]+) ([\d.]+)/);
  const native = nativeFrame();
  const native4 = nativeFrame('4');
  const server = await serve(path.resolve(site));
  const gzipServer = await serve(path.resolve(site), { gzip: true });
  try {
    const navigation = await navigationToFirstFrame(gzipServer.origin).catch((error) => error);
    const startBytes = files.filter((f) => !afterStart.includes(f.name)).reduce((sum, f) => sum + f.gzipped, 0);
    // Each measure on its own: one the page cannot give yet is reported as such.
    const clicks = await clickToFirstFrame(server, size).catch((error) => error);
    const closing = {};
    for (const renderer of ['system', 'swiftshader'])
      closing[renderer] = await closingFrames(server, size, renderer).catch((error) => error);
    const closing4 = await closingFrames(server, size, 'system', 4).catch((error) => error);
    console.log(`Web benchmark (${new Date().toISOString().slice(0, 10)}, headless Chromium ` +
                `${execFileSync('chromium', ['--version'], { encoding: 'utf8' }).trim()})\n`);
    console.log('| Measure | Value | Goal |\n|---|---|---|');
    for (const f of files) console.log(`| ${f.name} | ${f.raw} bytes, ${f.gzipped} gzipped | |`);
    console.log(`| the page in all, gzipped | ${(gzipped / 1e6).toFixed(2)} MB (${(raw / 1e6).toFixed(2)} MB raw) | ` +
                `at most ${budgetBytes / 1e6} MB |`);
    console.log(`| what the first frame needs, gzipped | ${(startBytes / 1e6).toFixed(2)} MB | ` +
                `at most ${firstFrameBudget / 1e6} MB |`);
    if (navigation instanceof Error) {
      console.log(`| navigation to the first frame | not measured: ${navigation.message} | |`);
    } else {
      for (const link of navigation)
        console.log(`| navigation to the first frame, gzip served, over ${link.label}, median of 3 | ` +
                    `${(median(link.times) / 1000).toFixed(2)} s (${link.times.map((t) => (t / 1000).toFixed(2)).join(', ')}) ` +
                    `| at most ${(link.goal / 1000).toFixed(1)} s |`);
    }
    console.log(clicks instanceof Error
      ? `| click to first frame | not measured: ${clicks.message} | at most 1000 ms |`
      : `| click to first frame, median of ${clicks.length} | ${median(clicks).toFixed(0)} ms ` +
        `(${clicks.map((t) => t.toFixed(0)).join(', ')}) | at most 1000 ms |`);
    console.log(`| busy closing frame, native offscreen ${size} (median, p90) | ${native[1]} ms, ${native[2]} ms | |`);
    for (const [renderer, label, goal] of [['system', "the machine's GL", 'at most 2x'],
                                           ['swiftshader', 'SwiftShader', '']]) {
      const frames = closing[renderer];
      if (frames instanceof Error) {
        console.log(`| busy closing frame, Chromium on ${label} ${size} | not measured: ${frames.message} | |`);
        continue;
      }
      const web = median(frames);
      console.log(`| busy closing frame, Chromium on ${label} (${frames.renderer}) ${size} | ${web.toFixed(2)} ms ` +
                  `(${frames.map((t) => t.toFixed(1)).join(', ')}) | |`);
      console.log(`| Chromium on ${label} / native | ${(web / Number(native[1])).toFixed(2)}x | ${goal} |`);
    }
    console.log(`| busy closing frame, native offscreen ${size}, 4 samples (median, p90) | ${native4[1]} ms, ` +
                `${native4[2]} ms | |`);
    if (closing4 instanceof Error) {
      console.log(`| busy closing frame, Chromium on the machine's GL, 4 samples | not measured: ${closing4.message} | |`);
    } else {
      const web = median(closing4);
      console.log(`| busy closing frame, Chromium on the machine's GL (${closing4.renderer}) ${size}, 4 samples | ` +
                  `${web.toFixed(2)} ms (${closing4.map((t) => t.toFixed(1)).join(', ')}) | |`);
      console.log(`| Chromium on the machine's GL / native, 4 samples each | ${(web / Number(native4[1])).toFixed(2)}x | ` +
                  'at most 1.6x |');
    }
  } finally {
    await server.close();
    await gzipServer.close();
  }
}

main().catch((error) => {
  console.error(`web_bench: ${error.message}`);
  process.exitCode = 1;
});
