// The web page against the Linux program on the same machine, in the same run: frames per
// second of the start view in headless Chromium (WebGL on SwiftShader) and of build/vitrelle
// on a private Xvfb (Mesa) at the same sizes (1024x768, a phone's 390x844, a laptop's
// 1280x800; the page also as the phone shows it, 390x844 at device pixel ratio 3), their
// ratio; the bytes the browser downloads before the first frame (the files it asked for
// before that frame, as stored and gzip -9), with the shares of code and data; a first
// visit's bytes (everything the server sent until the page is kept for offline use) and
// an update's (one file changed, until the new build is kept); the time from navigation
// to the first frame, cold (a fresh browser) and warm (the same browser's next load, the
// page kept), the best and the middle of several loads.
//
//   node bench/web/page_bench.js [--seconds N] [--loads N] [--baseline DIR]
// --seconds N: how long each frame rate is counted (after 2 s). --baseline DIR: another
// build's page folder (e.g. the main branch's build-web/page, kept in a temporary folder),
// measured the same way in the same run, side by side.
// Environment as the browser tests (tests/web/harness.js), whose modules it uses.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {spawn, execFileSync} = require('child_process');
const h = require('../../tests/web/harness');

const option = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 && process.argv[i + 1] !== undefined ? process.argv[i + 1] : fallback;
};
const seconds = Number(option('--seconds', 10));
const loads = Number(option('--loads', 5));
const baseline = option('--baseline', null);
const SIZE = [1024, 768];
// The frame rates' sizes in CSS pixels, and the device pixel ratio of the page's.
const FPS_SIZES = [[1024, 768, 1], [390, 844, 1], [1280, 800, 1], [390, 844, 3]];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The Linux program's frame rate in a window of `size` at the top left of an Xvfb screen
// of that size (its config.ini says so; the rest of the data as built).
async function nativeFps(tmp, size) {
  const shim = path.join(tmp, 'swap_count.so');
  if (!fs.existsSync(shim)) {
    execFileSync('cc', ['-shared', '-fPIC', '-O2', '-o', shim, path.join(__dirname, 'swap_count.c'), '-ldl']);
  }
  const data = path.join(tmp, 'run');
  if (!fs.existsSync(data)) fs.cpSync(path.join(h.BUILD, 'run'), data, {recursive: true});
  fs.writeFileSync(path.join(data, 'config.ini'),
                   `[MAIN]\r\nfulscreen=0\r\nwidth=${size[0]}\r\nheight=${size[1]}\r\ntop=0\r\nleft=0\r\n`);
  const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', `${size[0]}x${size[1]}x24`, '-nolisten', 'tcp'],
                     {stdio: ['ignore', 'pipe', 'ignore']});
  const display = await new Promise((resolve) => xvfb.stdout.once('data', (d) => resolve(`:${String(d).trim()}`)));
  try {
    const program = spawn(path.join(h.BUILD, 'vitrelle'), [], {
      cwd: data, env: {...process.env, DISPLAY: display, LD_PRELOAD: shim, VITRELLE_SWAP_SKIP: '2',
                       WAYLAND_DISPLAY: ''}, stdio: ['ignore', 'ignore', 'pipe']});
    let err = '';
    program.stderr.on('data', (d) => { err += d; });
    await sleep((seconds + 3) * 1000);
    program.kill('SIGTERM');
    await new Promise((r) => program.once('exit', r));
    const m = /swaps (\d+) in ([0-9.]+) s/.exec(err);
    if (!m) throw new Error(`the program gave no count: ${err}`);
    return Number(m[1]) / Number(m[2]);
  } finally {
    xvfb.kill('SIGTERM');
  }
}

// The page's frame rate in a viewport of [width, height, device pixel ratio] (a phone's
// touch screen when the ratio is above 1), and the size of its canvas in device pixels.
async function pageFps(browser, url, [width, height, ratio]) {
  const page = await browser.newPage();
  try {
    await page.bringToFront();  // a hidden page draws nothing
    await page.setViewport({width, height, deviceScaleFactor: ratio, isMobile: ratio > 1, hasTouch: ratio > 1});
    await page.goto(url, {waitUntil: 'load'});
    await h.waitFor(page, () => window.vitrelle && window.vitrelle.frames > 0, 'the first frame', 120000);
    await sleep(2000);
    const [f0, t0] = await page.evaluate(() => [window.vitrelle.frames, performance.now()]);
    await sleep(seconds * 1000);
    const [f1, t1, canvas] = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      return [window.vitrelle.frames, performance.now(), `${c.width}x${c.height}`];
    });
    return {fps: (f1 - f0) / ((t1 - t0) / 1000), canvas};
  } finally {
    await page.close();
  }
}

// A server of the folder that counts the bytes it sends (answers the browser's HTTP cache
// may keep, revalidated before use, as static servers send them).
async function countingServer(dir) {
  const counted = {bytes: 0};
  const answer = (name, req, res) => {
    const file = path.join(dir, path.normalize(`/${name}`));
    if (!fs.existsSync(file) || !fs.statSync(file).isFile()) return false;
    const body = fs.readFileSync(file);
    counted.bytes += body.length;
    const type = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css'};
    res.writeHead(200, {'Content-Type': type[path.extname(file)] || 'application/octet-stream',
                        'Cache-Control': 'no-cache', 'Content-Length': body.length});
    res.end(body);
    return true;
  };
  const served = await h.serve(dir, {answer});
  served.counted = counted;
  return served;
}

async function firstFrame(page, load) {
  // (A page without the hook, e.g. an older build given as --baseline: the first time the
  // frame count is seen above 0.)
  await page.evaluateOnNewDocument(() => {
    const watch = () => {
      if (window.vitrelle && window.vitrelle.frames > 0) window.firstFrameAt = performance.now();
      else setTimeout(watch, 0);
    };
    watch();
  });
  await load();
  let first;
  for (;;) {
    try {
      first = await page.evaluate(() => (window.vitrelle && window.vitrelle.firstFrameAt) || window.firstFrameAt);
    } catch (e) {
      first = 0;  // a navigation in between
    }
    if (first) return first;
    await sleep(10);
  }
}

// Until the page is kept for offline use (served by its service worker, one cache).
const keptNow = (page) => h.waitFor(page, () => navigator.serviceWorker.controller !== null &&
  window.vitrelle.arriving === 0 && caches.keys().then((n) => n.length === 1), 'the page kept', 180000);

// One load of the page in folder `dir` in a fresh browser (cold), the bytes the server sent
// until the page was kept, then the same browser's next load (warm): the times of their
// first frames after navigation (seen from inside the page) and the files the cold load
// asked for before its frame.
async function pageLoad(dir) {
  const served = await countingServer(dir);
  const browser = await h.launchBrowser();
  try {
    const page = await browser.newPage();
    await page.setViewport({width: SIZE[0], height: SIZE[1]});
    const cold = await firstFrame(page, () => page.goto(served.url, {waitUntil: 'domcontentloaded'}));
    const files = await page.evaluate((t) => performance.getEntriesByType('resource')
      .filter((e) => e.startTime < t && e.name.startsWith(location.origin + '/'))
      .map((e) => new URL(e.name).pathname.slice(1)).filter((name) => name !== ''), cold);
    files.push('index.html');
    await keptNow(page);
    const firstVisit = served.counted.bytes;
    const warm = await firstFrame(page, () => page.reload({waitUntil: 'domcontentloaded'}));
    return {firstFrame: cold, warm, firstVisit, files: [...new Set(files)].sort()};
  } finally {
    await browser.close();
    served.server.close();
  }
}

// The bytes of an update: the page kept, then one file of it changed (the build's lists
// written again), until the new build is kept and offered.
async function updateBytes(dir, tmp) {
  const copy = path.join(tmp, `update-${path.basename(dir)}`);
  fs.cpSync(dir, copy, {recursive: true});
  const served = await countingServer(copy);
  const browser = await h.launchBrowser();
  try {
    const page = await browser.newPage();
    await page.goto(served.url, {waitUntil: 'load'});
    await keptNow(page);
    fs.appendFileSync(path.join(copy, 'vitrelle-link.js'), '// a later build\n');
    execFileSync('python3', [path.join(h.SOURCE, 'cmake', 'web-page.py'), 'service-worker',
                             path.join(h.SOURCE, 'src', 'platform', 'web', 'page', 'vitrelle-sw.js'), copy]);
    served.counted.bytes = 0;
    await page.reload({waitUntil: 'load'});
    await h.waitFor(page, () => window.vitrelle && window.vitrelle.newVersion === true, 'the new build kept', 180000);
    return served.counted.bytes;
  } catch (e) {
    return `not measured (${e.message})`;
  } finally {
    await browser.close();
    served.server.close();
  }
}

// The page's frame rate at each of FPS_SIZES, in one browser.
async function pageRates(dir) {
  const served = await h.serve(dir);
  const browser = await h.launchBrowser();
  try {
    const out = [];
    for (const size of FPS_SIZES) out.push(await pageFps(browser, served.url, size));
    return out;
  } finally {
    await browser.close();
    served.server.close();
  }
}

// The files' sizes as gzip -9 packs them, code and data apart.
function downloadSize(dir, files) {
  let code = 0;
  let data = 0;
  let raw = 0;
  for (const name of files) {
    const bytes = fs.readFileSync(path.join(dir, name));
    const packed = zlib.gzipSync(bytes, {level: 9}).length;
    raw += bytes.length;
    if (name.endsWith('.data')) data += packed; else code += packed;
  }
  return {raw, code, data};
}

// Several loads of each page, taken in turns so that both meet the same machine; then
// each page's frame rates.
async function pages(list) {
  const out = list.map(([label, dir]) => ({label, dir, times: [], warm: [], files: null, rates: null, firstVisit: null}));
  for (let i = 0; i < loads; ++i) {
    for (const p of out) {
      const got = await pageLoad(p.dir);
      p.times.push(got.firstFrame);
      p.warm.push(got.warm);
      p.files = p.files || got.files;
      p.firstVisit = p.firstVisit || got.firstVisit;
    }
  }
  for (const p of out) p.rates = await pageRates(p.dir);
  return out;
}

(async () => {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vitrelle-page-bench.'));
  try {
    const native = new Map();
    for (const [w, hgt] of FPS_SIZES) {
      const key = `${w}x${hgt}`;
      if (!native.has(key)) native.set(key, await nativeFps(tmp, [w, hgt]));
    }
    const list = [['this page', h.PAGE]];
    if (baseline) list.push(['baseline', path.resolve(baseline)]);
    const measured = await pages(list);
    for (const p of measured) p.update = await updateBytes(p.dir, tmp);
    const kb = (n) => `${(n / 1024).toFixed(0)} KB`;
    console.log(`frames per second, start view, ${seconds} s each after 2 s (the page's canvas in device pixels):`);
    FPS_SIZES.forEach(([w, hgt, ratio], i) => {
      const nat = native.get(`${w}x${hgt}`);
      const label = `${w}x${hgt}` + (ratio > 1 ? ` at ${ratio}x` : '');
      console.log(`  ${label}`);
      if (ratio === 1) console.log(`    Linux program on Xvfb    ${nat.toFixed(2)}`);
      for (const p of measured) {
        const r = p.rates[i];
        console.log(`    ${(p.label + ' in Chromium').padEnd(24)} ${r.fps.toFixed(2)} (canvas ${r.canvas}; ` +
                    `ratio to native at ${w}x${hgt} ${(r.fps / nat).toFixed(3)})`);
      }
    });
    for (const p of measured) {
      const size = downloadSize(p.dir, p.files);
      const total = size.code + size.data;
      console.log(`${p.label} (${p.dir}):`);
      console.log(`  download before the first frame: ${kb(total)} gzip -9 (${kb(size.raw)} as stored); ` +
                  `code ${kb(size.code)} (${((100 * size.code) / total).toFixed(0)} %), ` +
                  `data ${kb(size.data)} (${((100 * size.data) / total).toFixed(0)} %)`);
      console.log(`    files: ${p.files.join(' ')}`);
      console.log(`  a first visit (until kept for offline use): ${kb(p.firstVisit)}; ` +
                  `an update with one file changed: ${typeof p.update === 'number' ? kb(p.update) : p.update}`);
      for (const [label, list] of [['cold', p.times], ['warm', p.warm]]) {
        const times = [...list].sort((a, b) => a - b);
        console.log(`  first frame after navigation, ${label}, ${loads} loads: best ${times[0].toFixed(0)} ms, ` +
                    `middle ${times[Math.floor(times.length / 2)].toFixed(0)} ms, worst ${times[times.length - 1].toFixed(0)} ms`);
      }
    }
  } finally {
    fs.rmSync(tmp, {recursive: true, force: true});
  }
})().catch((e) => { console.error(`page_bench: ${e.message}`); process.exit(1); });
