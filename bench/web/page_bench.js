// The web page against the Linux program on the same machine, in the same run: frames per
// second of the start view in headless Chromium (WebGL on SwiftShader) and of build/vitrelle
// on a private Xvfb (Mesa) at the same sizes (1024x768, a phone's 390x844, a laptop's
// 1280x800; the page also as the phone shows it, 390x844 at device pixel ratio 3), their
// ratio; the bytes the browser downloads before the first frame (the files it asked for
// before that frame, gzip -9), with the shares of code and data; the time from navigation
// to the first frame (the best and the middle of several loads, each in a fresh browser,
// and of as many loads in one browser that has loaded the page before); the browser's
// animation frames per program frame (every frame drawn should be one shown); how long a
// key or a finger's move takes to show (from the input event to the end of the animation
// frame that shows its first effect); and the bytes a server sends (nothing compressed)
// for a first visit until the page is kept for offline use, and for the next visit after
// one file of the build changed, until the page offers the new build; and a first visit on
// a phone over a mobile link (DevTools' throttling: 150 ms round trip, 1.6 Mbit/s down,
// 750 kbit/s up, the CPU 4x slower; nothing compressed): when the largest paint comes (the
// start view's picture) and the first frame, when every file of the page is in, and how
// long key 5 or a small OBJ dropped at the first frame takes to show.
//
//   node bench/web/page_bench.js [--seconds N] [--loads N] [--baseline DIR] [--only PART]
// (USAGE below says what each option does.)
// Environment as the browser tests (tests/web/harness.js), whose modules it uses.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {spawn, execFileSync} = require('child_process');

const USAGE = `usage: node bench/web/page_bench.js [--seconds N] [--loads N] [--baseline DIR] [--only PART]

Measures the web page (build-web/page) against the Linux program (build/vitrelle) on this
machine: frame rates and pacing, input latency, bytes before the first frame, the first
frame's time, and a first visit's and an update's bytes.

  --seconds N      how long each frame rate is counted, after 2 s (default 10)
  --loads N        page loads for the first frame's time, cold and warm (default 5)
  --baseline DIR   another build's page folder, measured the same way, side by side
  --only PART      measure one part only: rates (frame rates and pacing, with the Linux
                   program's), latency (a key's and a finger's), loads (bytes before and
                   time of the first frame) or visits (a first visit's and an update's bytes)
  --help           show this and exit
`;
const PARTS = ['rates', 'latency', 'loads', 'visits', 'link'];

// The command line: {seconds, loads, baseline, only}; a usage error ends the run with 2.
function parseOptions(argv) {
  const fail = (message) => {
    process.stderr.write(`page_bench: ${message}\n${USAGE.split('\n')[0]}\n`);
    process.exit(2);
  };
  const out = {seconds: 10, loads: 5, baseline: null, only: null};
  const count = (name, text) => {
    const n = Number(text);
    if (!/^[0-9]+$/.test(text) || !Number.isSafeInteger(n) || n < 1) fail(`${name}: not a whole number above 0: '${text}'`);
    return n;
  };
  for (let i = 0; i < argv.length; ++i) {
    let [name, value] = argv[i].startsWith('--') && argv[i].includes('=')
      ? [argv[i].slice(0, argv[i].indexOf('=')), argv[i].slice(argv[i].indexOf('=') + 1)] : [argv[i], undefined];
    if (name === '--help' || name === '-h') {
      if (value !== undefined) fail(`${name} takes no value`);
      process.stdout.write(USAGE);
      process.exit(0);
    }
    if (!['--seconds', '--loads', '--baseline', '--only'].includes(name)) {
      fail(name.startsWith('-') ? `unknown option '${name}'` : `unexpected argument '${name}'`);
    }
    if (value === undefined) {
      if (i + 1 >= argv.length) fail(`${name} needs a value`);
      value = argv[++i];
    }
    if (name === '--seconds') out.seconds = count(name, value);
    else if (name === '--loads') out.loads = count(name, value);
    else if (name === '--only') {
      if (!PARTS.includes(value)) fail(`--only: one of ${PARTS.join(', ')}, not '${value}'`);
      out.only = value;
    } else {
      if (!fs.existsSync(path.join(value, 'index.html'))) fail(`--baseline: no page folder (no index.html) at '${value}'`);
      out.baseline = value;
    }
  }
  return out;
}
const {seconds, loads, baseline, only} = parseOptions(process.argv.slice(2));
const measures = (part) => only === null || only === part;
// The browser tests' harness, once the command line is known to be good (--help needs no browser).
const h = require('../../tests/web/harness');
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
    const pacing = await h.framePacing(page, seconds * 1000);
    const canvas = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      return `${c.width}x${c.height}`;
    });
    return {fps: pacing.program / pacing.seconds, canvas, pacing: pacing.animation / pacing.program};
  } finally {
    await page.close();
  }
}

// One load of the page in folder `dir` in a fresh browser (or in `warm`, a browser that
// has loaded it before): the time of its first frame after navigation (seen from inside
// the page) and the files it asked for before that frame.
async function pageLoad(dir, warm = null) {
  const served = warm ? warm.served : await h.serve(dir);
  const browser = warm ? warm.browser : await h.launchBrowser();
  try {
    const page = await browser.newPage();
    await page.bringToFront();
    await page.setViewport({width: SIZE[0], height: SIZE[1]});
    await page.evaluateOnNewDocument(() => {
      // The page's own record of its first frame's swap when it keeps one; else the first
      // look after a frame was counted (later, as the page gives few turns meanwhile).
      const watch = () => {
        if (window.vitrelle && window.vitrelle.firstFrameAt) window.firstFrameAt = window.vitrelle.firstFrameAt;
        else if (window.vitrelle && window.vitrelle.frames > 0 && !('firstFrameAt' in window.vitrelle)) window.firstFrameAt = performance.now();
        else setTimeout(watch, 0);
      };
      watch();
    });
    await page.goto(served.url, {waitUntil: 'domcontentloaded'});
    let first;
    while (!(first = await page.evaluate(() => window.firstFrameAt))) await sleep(10);
    const files = await page.evaluate((t) => performance.getEntriesByType('resource')
      .filter((e) => e.startTime < t && e.name.startsWith(location.origin + '/'))
      .map((e) => new URL(e.name).pathname.slice(1)).filter((name) => name !== ''), first);
    files.push('index.html');
    await page.close();
    return {firstFrame: first, files: [...new Set(files)].sort()};
  } finally {
    if (!warm) {
      await browser.close();
      served.server.close();
    }
  }
}

// How long inputs take to show, on one page: `count` times, a key (H, on its release) on
// a 1024x768 page, or a finger's move of 60 px on the picture on a phone's page. The page
// keeps a small copy of each frame as it is drawn (the frame-rate figure left out); an
// input's first frame is the first that differs from the frame before it. Its time is
// that of the next animation frame after it was drawn (the browser shows it at the end of
// the animation frame it was drawn in). Gives the median in ms and in animation frames, and
// the median of the part before the page's own code sees the input (from the event's time
// to its listener's run: the browser's delivery, which the page cannot shorten).
//
// The finger comes two ways. 'finger': the browser's own touch path, as a touch screen's
// events take it (DevTools' mouse events, which the browser's touch emulation turns into
// touches before they go to the page). 'touch': DevTools' Input.dispatchTouchEvent, which
// holds each touch until the page's compositor has made its next frame before it sends it
// (Chromium does so to let new listeners see it), a wait no real finger has; kept for
// comparison with earlier runs.
async function inputLatency(browser, url, kind, count = 9) {
  const phone = kind !== 'key';
  const page = await browser.newPage();
  try {
    await page.bringToFront();
    await page.setViewport(phone ? {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true}
                                 : {width: SIZE[0], height: SIZE[1]});
    await page.goto(url, {waitUntil: 'load'});
    await h.waitFor(page, () => window.vitrelle && window.vitrelle.frames > 0, 'the first frame', 120000);
    await sleep(1500);
    await page.evaluate(() => {
      const m = window.latency = {drawn: [], ticks: [], inputs: [], seen: {}};
      const canvas = document.getElementById('canvas');
      const small = document.createElement('canvas');
      small.width = 64;
      small.height = 48;
      const g = small.getContext('2d', {willReadFrequently: true});
      let frames = window.vitrelle.frames;
      Object.defineProperty(window.vitrelle, 'frames', {
        get: () => frames,
        set: (v) => {
          frames = v;
          const top = Math.ceil(canvas.height * 0.05);
          g.drawImage(canvas, 0, top, canvas.width, canvas.height - top, 0, 0, 64, 48);
          m.drawn.push({t: performance.now(), pixels: Array.from(g.getImageData(0, 0, 64, 48).data)});
          if (m.drawn.length > 400) m.drawn.shift();
        },
      });
      const tick = (t) => {
        m.ticks.push(t);
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
      const input = (e) => {
        m.inputs.push(e.timeStamp);
        m.delivered = performance.now() - e.timeStamp;
      };
      window.addEventListener('keyup', input, true);
      window.addEventListener('touchmove', input, true);
      for (const name of ['touchstart', 'touchmove', 'touchend']) {
        window.addEventListener(name, () => { m.seen[name] = (m.seen[name] || 0) + 1; }, {capture: true, passive: true});
      }
    });
    const client = phone ? await page.createCDPSession() : null;
    // A finger through the touch emulation: the emulated mouse event's answer comes only
    // when the emulation is done with the whole touch, so each step waits for its touch
    // event to reach the page instead.
    if (kind === 'finger') await client.send('Emulation.setEmitTouchEventsForMouse', {enabled: true, configuration: 'mobile'});
    let fingerX = 0;
    const seen = {touchStart: 'touchstart', touchMove: 'touchmove', touchEnd: 'touchend'};
    const touch = kind === 'finger' ? async (type, x) => {
      if (type === 'touchEnd') x = fingerX;
      fingerX = x;
      const before = await page.evaluate((name) => window.latency.seen[name] || 0, seen[type]);
      client.send('Input.dispatchMouseEvent', {
        type: {touchStart: 'mousePressed', touchMove: 'mouseMoved', touchEnd: 'mouseReleased'}[type], x, y: 400,
        button: 'left', buttons: type === 'touchEnd' ? 0 : 1, clickCount: 1}).catch(() => {});
      await h.waitFor(page, (name, n) => (window.latency.seen[name] || 0) > n, `the page's ${seen[type]}`, 60000,
                      seen[type], before);
    } : (type, x) => client.send('Input.dispatchTouchEvent', {
      type, touchPoints: type === 'touchEnd' ? [] : [{x, y: 400, id: 1, radiusX: 4, radiusY: 4, force: 1}]});
    const results = [];
    for (let i = 0; i < count; ++i) {
      await h.nextFrames(page, 3);
      if (phone) {
        const from = i % 2 ? 260 : 200;
        await touch('touchStart', from);
        await touch('touchMove', from + (i % 2 ? -60 : 60));
        await h.nextFrames(page, 6);
        await touch('touchEnd', 0);
      } else {
        await page.keyboard.down('KeyH');
        await h.nextFrames(page, 2);
        await page.keyboard.up('KeyH');
        await h.nextFrames(page, 6);
      }
      results.push(await page.evaluate(() => {
        const m = window.latency;
        const at = m.inputs[m.inputs.length - 1];
        const before = m.drawn.filter((d) => d.t < at).pop();
        const differs = (a, b) => a.pixels.some((v, j) => Math.abs(v - b.pixels[j]) > 24);
        const first = m.drawn.find((d) => d.t >= at && before && differs(d, before));
        if (!first) return null;
        const shown = m.ticks.find((t) => t > first.t) || performance.now();
        const intervals = m.ticks.slice(1).map((t, j) => t - m.ticks[j]).sort((a, b) => a - b);
        const frame = intervals[Math.floor(intervals.length / 2)];
        return {ms: shown - at, frames: (shown - at) / frame, delivery: m.delivered, deliveryFrames: m.delivered / frame};
      }));
    }
    const got = results.filter((r) => r !== null);
    const middle = (list) => list.sort((a, b) => a - b)[Math.floor(list.length / 2)];
    return {ms: middle(got.map((r) => r.ms)), frames: middle(got.map((r) => r.frames)), seen: got.length, count,
            delivery: middle(got.map((r) => r.delivery)), deliveryFrames: middle(got.map((r) => r.deliveryFrames))};
  } finally {
    await page.close();
  }
}

// The page's frame rate at each of FPS_SIZES, and the inputs' latency, in one browser
// (each when measured).
async function pageRates(dir) {
  const served = await h.serve(dir);
  const browser = await h.launchBrowser();
  try {
    const out = {fps: [], latency: null};
    if (measures('rates')) for (const size of FPS_SIZES) out.fps.push(await pageFps(browser, served.url, size));
    if (measures('latency')) {
      out.latency = {key: await inputLatency(browser, served.url, 'key'),
                     finger: await inputLatency(browser, served.url, 'finger'),
                     touch: await inputLatency(browser, served.url, 'touch')};
    }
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
    if (name.endsWith('.data') && name !== 'vitrelle-program.data') data += packed; else code += packed;
  }
  return {raw, code, data};
}

// The bytes the server sends, as stored, for a first visit in a fresh browser (until the
// page's service worker keeps it and the second data package is in), then for the next
// visit after one file changed (vitrelle-link.js; the build's lists written again), until
// the page offers the new build. A copy of the page folder is changed, never the build's.
async function visitBytes(dir, tmp) {
  const root = fs.mkdtempSync(path.join(tmp, 'visit.'));
  fs.cpSync(dir, root, {recursive: true});
  const log = [];
  const answer = (name, req, res) => {
    const file = path.join(root, path.normalize(`/${name}`));
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) return false;
    const body = fs.readFileSync(file);
    log.push({name, bytes: body.length});
    const types = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm'};
    res.writeHead(200, {'Content-Length': body.length, 'Cache-Control': 'no-cache',
                        'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    res.end(body);
    return true;
  };
  const served = await h.serve(root, {answer});
  const browser = await h.launchBrowser();
  const sum = () => log.reduce((n, a) => n + a.bytes, 0);
  try {
    const page = await browser.newPage();
    await page.bringToFront();
    await page.setViewport({width: SIZE[0], height: SIZE[1]});
    await page.goto(served.url, {waitUntil: 'load'});
    await h.waitFor(page, () => window.vitrelle && window.vitrelle.arriving === 0 &&
      navigator.serviceWorker.controller !== null && caches.keys().then((k) => k.length === 1), 'the page kept', 180000);
    await sleep(2000);
    const first = sum();
    const changed = 'vitrelle-link.js';
    fs.appendFileSync(path.join(root, changed), '// a later build\n');
    execFileSync('python3', [path.join(h.SOURCE, 'cmake', 'web-page.py'), 'service-worker',
                             path.join(h.SOURCE, 'src', 'platform', 'web', 'page', 'vitrelle-sw.js'), root]);
    log.length = 0;
    await page.reload({waitUntil: 'load'});
    await h.waitFor(page, () => window.vitrelle && window.vitrelle.newVersion === true, 'the new build offered', 180000);
    await sleep(1000);
    return {first, update: sum(), updated: [...new Set(log.map((a) => a.name))].sort()};
  } finally {
    await browser.close();
    served.server.close();
    fs.rmSync(root, {recursive: true, force: true});
  }
}

// A phone's first visit over a mobile link, in a fresh browser, from a server that sends
// every file as stored: `act` ('none', 'key5' or 'obj') is done at the first frame. Gives
// (ms after navigation) the largest contentful paint and what it was, the first frame,
// when the second data package was in, and when the act's result shows: key 5's model file
// in and a frame drawn after it, or the OBJ's import done (its job gone) and a frame after.
const LINK = {latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8, cpu: 4};
async function linkVisit(dir, tmp, act) {
  const answer = (name, req, res) => {
    const file = path.join(dir, path.normalize(`/${name}`));
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) return false;
    const body = fs.readFileSync(file);
    const types = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.jpg': 'image/jpeg'};
    res.writeHead(200, {'Content-Length': body.length, 'Cache-Control': 'no-cache',
                        'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    res.end(body);
    return true;
  };
  const served = await h.serve(dir, {answer});
  const browser = await h.launchBrowser();
  try {
    const page = await browser.newPage();
    await page.bringToFront();
    await page.setViewport({width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
    const client = await page.createCDPSession();
    await client.send('Network.enable');
    await client.send('Network.emulateNetworkConditions', {offline: false, latency: LINK.latency,
      downloadThroughput: LINK.downloadThroughput, uploadThroughput: LINK.uploadThroughput});
    await client.send('Emulation.setCPUThrottlingRate', {rate: LINK.cpu});
    await page.evaluateOnNewDocument(() => {
      window.linkBench = {lcp: 0, what: ''};
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) {
          window.linkBench.lcp = e.startTime;
          window.linkBench.what = e.element ? e.element.tagName + (e.url ? ' ' + e.url.slice(e.url.lastIndexOf('/') + 1) : '') : '?';
        }
      }).observe({type: 'largest-contentful-paint', buffered: true});
    });
    await page.goto(served.url, {waitUntil: 'domcontentloaded', timeout: 180000});
    await h.waitFor(page, () => window.vitrelle && window.vitrelle.frames > 0, 'the first frame', 180000);
    let actAt = 0;
    if (act === 'key5') {
      actAt = await page.evaluate(() => performance.now());
      await page.keyboard.press('Digit5');
    } else if (act === 'obj') {
      const obj = path.join(tmp, 'small.obj');
      fs.writeFileSync(obj, 'v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 2 3 4\nf 1 4 3\n');
      actAt = await page.evaluate(() => performance.now());
      await h.dropPaths(page, [obj], 195, 300);
    }
    const shown = act === 'key5'
      ? () => window.vitrelle.arriving === 0 && (window.linkBench.at = window.linkBench.at || window.vitrelle.frames)
      : act === 'obj'
        ? () => window.Module.vitrelleJobs && (window.linkBench.seen = window.linkBench.seen ||
              Object.keys(window.Module.vitrelleJobs.all).length > 0) &&
            Object.keys(window.Module.vitrelleJobs.all).length === 0 && (window.linkBench.at = window.linkBench.at || window.vitrelle.frames)
        : () => window.vitrelle.arriving === 0 && (window.linkBench.at = window.vitrelle.frames);
    await h.waitFor(page, shown, `the ${act} result`, 300000);
    const at = await page.evaluate(() => window.linkBench.at);
    await h.waitFor(page, (n) => window.vitrelle.frames > n, 'a frame after it', 60000, at);
    const doneAt = await page.evaluate(() => performance.now());
    const got = await page.evaluate(() => ({lcp: window.linkBench.lcp, what: window.linkBench.what,
                                            firstFrame: window.vitrelle.firstFrameAt}));
    return {...got, done: doneAt, after: actAt ? doneAt - actAt : null};
  } finally {
    await browser.close();
    served.server.close();
  }
}

// Several loads of each page, taken in turns so that both meet the same machine; then
// each page's frame rates.
async function pages(list, tmp) {
  const out = list.map(([label, dir]) => ({label, dir, times: [], warmTimes: [], files: null, rates: null}));
  if (measures('loads')) await pageLoads(out);
  if (measures('rates') || measures('latency')) for (const p of out) p.rates = await pageRates(p.dir);
  if (measures('visits')) for (const p of out) p.visits = await visitBytes(p.dir, tmp);
  if (measures('link')) {
    for (const p of out) {
      p.link = {};
      for (const act of ['none', 'key5', 'obj']) p.link[act] = await linkVisit(p.dir, tmp, act);
    }
  }
  return out;
}

// The first frame's time, cold and warm, of each page in `out`, and the files before it.
async function pageLoads(out) {
  for (let i = 0; i < loads; ++i) {
    for (const p of out) {
      const got = await pageLoad(p.dir);
      p.times.push(got.firstFrame);
      p.files = p.files || got.files;
    }
  }
  // Warm: one browser that has loaded the page once already, loads after that.
  for (const p of out) {
    const warm = {served: await h.serve(p.dir), browser: await h.launchBrowser()};
    try {
      await pageLoad(p.dir, warm);
      for (let i = 0; i < loads; ++i) p.warmTimes.push((await pageLoad(p.dir, warm)).firstFrame);
    } finally {
      await warm.browser.close();
      warm.served.server.close();
    }
  }
}

(async () => {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vitrelle-page-bench.'));
  try {
    const native = new Map();
    for (const [w, hgt] of measures('rates') ? FPS_SIZES : []) {
      const key = `${w}x${hgt}`;
      if (!native.has(key)) native.set(key, await nativeFps(tmp, [w, hgt]));
    }
    const list = [['this page', h.PAGE]];
    if (baseline) list.push(['baseline', path.resolve(baseline)]);
    const measured = await pages(list, tmp);
    const kb = (n) => `${(n / 1024).toFixed(0)} KB`;
    if (measures('rates')) {
      console.log(`frames per second, start view, ${seconds} s each after 2 s (the page's canvas in device pixels):`);
      FPS_SIZES.forEach(([w, hgt, ratio], i) => {
        const nat = native.get(`${w}x${hgt}`);
        const label = `${w}x${hgt}` + (ratio > 1 ? ` at ${ratio}x` : '');
        console.log(`  ${label}`);
        if (ratio === 1) console.log(`    Linux program on Xvfb    ${nat.toFixed(2)}`);
        for (const p of measured) {
          const r = p.rates.fps[i];
          console.log(`    ${(p.label + ' in Chromium').padEnd(24)} ${r.fps.toFixed(2)} (canvas ${r.canvas}; ` +
                      `ratio to native at ${w}x${hgt} ${(r.fps / nat).toFixed(3)}; ` +
                      `animation frames per program frame ${r.pacing.toFixed(2)})`);
        }
      });
    }
    for (const p of measured) {
      console.log(`${p.label} (${p.dir}):`);
      if (measures('loads')) {
        const size = downloadSize(p.dir, p.files);
        const total = size.code + size.data;
        const times = [...p.times].sort((a, b) => a - b);
        console.log(`  download before the first frame: ${kb(total)} gzip -9 (${kb(size.raw)} as stored); ` +
                    `code ${kb(size.code)} (${((100 * size.code) / total).toFixed(0)} %), ` +
                    `data ${kb(size.data)} (${((100 * size.data) / total).toFixed(0)} %)`);
        console.log(`    files: ${p.files.join(' ')}`);
        console.log(`  first frame after navigation, ${loads} loads: best ${times[0].toFixed(0)} ms, ` +
                    `middle ${times[Math.floor(times.length / 2)].toFixed(0)} ms, worst ${times[times.length - 1].toFixed(0)} ms`);
        const warm = [...p.warmTimes].sort((a, b) => a - b);
        console.log(`  the same in a warm browser, ${loads} loads: best ${warm[0].toFixed(0)} ms, ` +
                    `middle ${warm[Math.floor(warm.length / 2)].toFixed(0)} ms, worst ${warm[warm.length - 1].toFixed(0)} ms`);
      }
      if (measures('visits')) {
        console.log(`  a first visit until the page is kept: ${kb(p.visits.first)} sent (nothing compressed); ` +
                    `the next visit after one file changed: ${kb(p.visits.update)} (${p.visits.updated.join(' ')})`);
      }
      if (measures('link')) {
        const l = p.link;
        const s = (ms) => `${(ms / 1000).toFixed(1)} s`;
        console.log(`  a phone's first visit over a mobile link (150 ms round trip, 1.6 Mbit/s down, 750 kbit/s up, ` +
                    `CPU 4x slower, nothing compressed), after navigation:`);
        console.log(`    largest paint ${s(l.none.lcp)} (${l.none.what}); first frame ${s(l.none.firstFrame)}; ` +
                    `the later models in ${s(l.none.done)}`);
        console.log(`    key 5 at the first frame: its model shown ${s(l.key5.after)} after the key`);
        console.log(`    a small OBJ (64 bytes, 4 triangles) dropped at the first frame: shown ${s(l.obj.after)} after the drop`);
      }
      if (measures('latency')) {
        for (const [kind, l] of Object.entries(p.rates.latency)) {
          const what = {key: 'a key (H) at 1024x768',
                        finger: 'a finger\'s move on a phone (390x844 at 3x), through the browser\'s touch path',
                        touch: 'the same move sent by DevTools\' dispatchTouchEvent (held for the next compositor frame)'}[kind];
          console.log(`  ${what} to the first frame shown with it: median ${l.ms.toFixed(0)} ms, ` +
                      `${l.frames.toFixed(1)} animation frames (${l.seen} of ${l.count} seen); of which the ` +
                      `browser's delivery to the page's listener ${l.delivery.toFixed(0)} ms, ` +
                      `${l.deliveryFrames.toFixed(1)} animation frames`);
        }
      }
    }
  } finally {
    fs.rmSync(tmp, {recursive: true, force: true});
  }
})().catch((e) => { console.error(`page_bench: ${e.message}`); process.exit(1); });
