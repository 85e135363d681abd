// What the browser tests share: a static server for the page folder on 127.0.0.1, headless
// Chromium driven by puppeteer-core (the system's browser, never a downloaded one), the
// canvas read back as RGBA, vitrelle-shot's reference frames, and the comparison.
'use strict';

const assert = require('assert');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const {execFileSync} = require('child_process');
const {PNG} = require('pngjs');
const puppeteer = require('puppeteer-core');

const SOURCE = process.env.VITRELLE_SOURCE || path.resolve(__dirname, '..', '..');
const BUILD = process.env.VITRELLE_BUILD || path.join(SOURCE, 'build');
const PAGE = process.env.VITRELLE_WEB_PAGE || path.join(SOURCE, 'build-web', 'page');
const CHROMIUM = process.env.VITRELLE_CHROMIUM || '/usr/bin/chromium';
const SHOT = path.join(BUILD, 'tools', 'vitrelle-shot', 'vitrelle-shot');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.css': 'text/css', '.json': 'application/json', '.png': 'image/png',
  '.jpg': 'image/jpeg',
};

// Serves the files below root until closed. options.missing: names answered with 404;
// options.hold(name): a promise the answer for that name waits for (a slow download);
// options.answer(name, req, res): true when it has answered that request itself.
function serve(root, options = {}) {
  const server = http.createServer(async (req, res) => {
    const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const name = url === '/' ? 'index.html' : url.slice(1);
    if (options.hold) await options.hold(name);
    if (options.answer && options.answer(name, req, res)) return;
    const file = path.join(root, path.normalize(url === '/' ? '/index.html' : url));
    if ((options.missing || []).includes(name)) {
      res.writeHead(404);
      res.end('not found');
      return;
    }
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end('not found');
      return;
    }
    res.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                        'Cache-Control': 'no-store'});
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    resolve({server, url: `http://127.0.0.1:${server.address().port}/`});
  }));
}

// Headless Chromium with WebGL on SwiftShader, no network of its own, a fresh profile.
// Without its automatic navigation preload: when a page's service worker has stopped
// (30 s idle, which a busy machine reaches), Chromium may also send the navigation to the
// server while the worker starts, and drops that answer once the worker gives the page.
// That request is the browser's, not the page's, and comes or not with the machine's
// load; the tests count what the page and its worker fetch.
async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vitrelle-chromium.'));
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM, headless: true, userDataDir: profile, protocolTimeout: 120000,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-gpu-sandbox',
           '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
           '--disable-quic', '--disable-features=Translate,MediaRouter,ServiceWorkerAutoPreload', '--mute-audio',
           '--disable-renderer-backgrounding', '--disable-background-timer-throttling',
           '--disable-backgrounding-occluded-windows'],
  });
  // The profile goes when the browser's process has ended (it writes to it until then).
  browser.process().once('exit', () => fs.rmSync(profile, {recursive: true, force: true, maxRetries: 5}));
  return browser;
}

// Drops files onto the page at (x, y) through the DevTools protocol, as a file manager's
// drag does: paths of real files or folders. The page must have shown a frame first: the
// browser finds the page under a drag by what it has drawn, and a drag over a page that has
// drawn nothing yet (one just starting to load) lands on no page, so the browser opens the
// dropped file in a new tab of its own, and the page, now in the background, is hidden.
async function dropPaths(page, paths, x = 100, y = 100) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const client = await page.createCDPSession();
  const data = {items: [], files: paths, dragOperationsMask: 1};
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await client.send('Input.dispatchDragEvent', {type, x, y, data});
  }
  await client.detach();
}

// Waits until fn (run in the page) gives a true value; its last value on timeout in the error.
async function waitFor(page, fn, what, timeoutMs = 60000, ...args) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await page.evaluate(fn, ...args);
    if (last) return last;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// The page's own state (window.vitrelle) as the tests see it.
const pageState = (page) => page.evaluate(() => window.vitrelle ? {...window.vitrelle} : null);

// Waits for `count` more frames than the page has drawn now.
async function nextFrames(page, count = 3, timeoutMs = 60000) {
  const now = (await pageState(page)).frames;
  await waitFor(page, (n) => window.vitrelle.frames >= n, `${count} frames`, timeoutMs, now + count);
}

// The browser's animation frames and the program's frames (buffer swaps) counted side by
// side in the page for about ms milliseconds: {animation, program, seconds}.
function framePacing(page, ms, atLeast = 0, limitMs = 10 * ms) {
  // Counts animation frames and program frames over ms; when atLeast is given, goes on until
  // that many animation frames came (a busy machine may run few in ms), up to limitMs.
  return page.evaluate(([span, least, limit]) => new Promise((resolve) => {
    let animation = 0;
    let f0 = 0;
    let t0 = 0;
    const count = (t) => {
      if (animation === 0) [f0, t0] = [window.vitrelle.frames, t];
      if (t - t0 < span || (animation < least && t - t0 < limit)) {
        ++animation;
        requestAnimationFrame(count);
      } else {
        resolve({animation, program: window.vitrelle.frames - f0, seconds: (t - t0) / 1000});
      }
    };
    requestAnimationFrame(count);
  }), [ms, atLeast, limitMs]);
}

// The canvas as {width, height, data: RGBA Buffer}, top row first.
async function readCanvas(page) {
  const got = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    const copy = document.createElement('canvas');
    copy.width = c.width;
    copy.height = c.height;
    const g = copy.getContext('2d');
    g.drawImage(c, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return {width: c.width, height: c.height, data: btoa(s)};
  });
  return {width: got.width, height: got.height, data: Buffer.from(got.data, 'base64')};
}

function readPng(file) {
  const png = PNG.sync.read(fs.readFileSync(file));
  return {width: png.width, height: png.height, data: png.data};
}

function writePng(image, file) {
  const png = new PNG({width: image.width, height: image.height});
  image.data.copy(png.data);
  fs.writeFileSync(file, PNG.sync.write(png));
}

// vitrelle-shot at a state, run in the data folder the page was built from.
const referenceCache = new Map();
function reference(dataDir, state, size) {
  const args = ['--size', `${size[0]}x${size[1]}`, '--camera', (state.camera || START_CAMERA).join(',')];
  if (state.window) args.push('--window', state.window.join('x'));  // the configured size, when not the canvas's
  if (state.model !== undefined && state.model !== 1) args.push('--model', String(state.model));
  if (state.hologram) args.push('--hologram');
  if (state.help) args.push('--help-shown');
  if (state.noHud) args.push('--no-hud');  // the view alone, as a saved picture holds it
  if (state.bob) args.push('--bob', String(state.bob));
  const key = [dataDir, ...args].join(' ');
  if (!referenceCache.has(key)) {
    const out = path.join(os.tmpdir(), `vitrelle-web-ref-${process.pid}-${referenceCache.size}.png`);
    execFileSync(SHOT, [...args, '--out', out], {cwd: dataDir, stdio: ['ignore', 'ignore', 'inherit']});
    referenceCache.set(key, readPng(out));
    fs.rmSync(out, {force: true});
  }
  return referenceCache.get(key);
}

// How two frames differ within rows [top, bottom): the share of pixels with a channel off by
// more than `tolerance`, and the largest difference in any channel.
function compare(a, b, tolerance, top = 0, bottom = Math.min(a.height, b.height)) {
  if (a.width !== b.width || a.height !== b.height) return {share: 1, largest: 255, size: false};
  let off = 0;
  let largest = 0;
  for (let y = top; y < bottom; ++y) {
    for (let x = 0; x < a.width; ++x) {
      const i = (y * a.width + x) * 4;
      const d = Math.max(Math.abs(a.data[i] - b.data[i]), Math.abs(a.data[i + 1] - b.data[i + 1]),
                         Math.abs(a.data[i + 2] - b.data[i + 2]));
      if (d > largest) largest = d;
      if (d > tolerance) ++off;
    }
  }
  return {share: off / (a.width * (bottom - top)), largest, size: true};
}

const START_CAMERA = [1.4, 7, 3.6, 0];

// The corpus's GLB, and the reference for it: a copy of the data folder whose key-1 file is
// the Linux tool's import of the GLB (a model handed to the page is drawn as the start
// model is). Made in the folder work.
function glbReference(work, dataDir) {
  execFileSync('python3', [path.join(SOURCE, 'tests', 'tools', 'make_import_corpus.py'), path.join(work, 'in')],
               {stdio: 'ignore'});
  const ref = path.join(work, 'ref');
  for (const part of ['bmp', 'model']) fs.cpSync(path.join(dataDir, part), path.join(ref, part), {recursive: true});
  const glb = path.join(work, 'in', 'pyramid_twice.glb');
  execFileSync(path.join(BUILD, 'tools', 'vitrelle-model', 'vitrelle-model'),
               ['import', glb, path.join(ref, 'model', 'teaport.txt'), '--force'], {stdio: 'ignore'});
  return {glb, ref};
}

// Ends a browser test file as not run (exit 77) when Chromium is missing or the page
// folder lacks one of `files`.
function skipUnlessPage(...files) {
  const skip = (why) => {
    console.log(`NOT RUN: ${why}`);
    process.exit(77);
  };
  if (!fs.existsSync(CHROMIUM)) skip('chromium is missing (scripts/install-deps.sh test)');
  for (const f of files) if (!fs.existsSync(path.join(PAGE, f))) skip(`no ${f} in ${PAGE} (the web build makes it)`);
}

// A page of the test file's browser (browserTests's run), loaded and drawing: options.viewport
// (default the configured 1024 x 768), options.query (added to the address), options.agent
// (a user agent), options.before(page) (run before the page loads). page.log holds what the
// page wrote to its console.
async function openRunningPage(run, options = {}) {
  const page = await run.browser.newPage();
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push(`page error: ${e.message}`));
  page.log = log;
  await page.bringToFront();  // a hidden page draws nothing
  if (options.agent) await page.setUserAgent(options.agent);
  if (options.before) await options.before(page);  // e.g. a script for every new document
  await page.setViewport(options.viewport || {width: 1024, height: 768});
  await page.goto(run.served.url + (options.query || ''), {waitUntil: 'load'});
  await waitFor(page, () => window.vitrelle && window.vitrelle.state !== 'loading', 'the program to start');
  const state = await pageState(page);
  assert.strictEqual(state.state, 'running', `the program did not run: ${JSON.stringify(state)}\n${log.join('\n')}`);
  await nextFrames(page, 3);
  return page;
}

// --- the tests' frames against vitrelle-shot's ------------------------------------------

// The frame-rate figure (top left) changes by itself: it is left out of every comparison.
const FPS_FIGURE = {right: 96, bottom: 20};
// What the tolerance absorbs: WebGL through ANGLE's SwiftShader against Mesa's OSMesa.
// Both rasterise the same triangles, but each rounds colours by its own rule (most pixels
// differ by 1 or 2 levels) and each decides the pixels on a polygon's edge its own way
// (measured: 0.009 to 0.015 % of the pixels differ by more than 8 levels, on edges). A
// wrong model, a wrong mode or a turn of one degree changes far more than PIXEL_SHARE.
const CHANNEL_TOLERANCE = 8;
const PIXEL_SHARE = 0.003;

// A test file's browser and page server, made before its first test and gone after its
// last; the file exits 77 (not run) without Chromium or without the page.
function browserTests(test) {
  skipUnlessPage('index.html');
  const run = {browser: null, served: null};
  test.before(async () => {
    run.served = await serve(PAGE);
    run.browser = await launchBrowser();
  });
  test.after(async () => {
    if (run.browser) await run.browser.close();
    if (run.served) run.served.server.close();
  });
  return run;
}

// Everything but the frame-rate figure: the figure's rectangle is copied from the reference.
function masked(frame, ref) {
  const out = {width: frame.width, height: frame.height, data: Buffer.from(frame.data)};
  for (let y = 0; y < Math.min(FPS_FIGURE.bottom, frame.height); ++y) {
    const start = y * frame.width * 4;
    ref.data.copy(out.data, start, start, start + Math.min(FPS_FIGURE.right, frame.width) * 4);
  }
  return out;
}

// Keeps both frames of a failing comparison where VITRELLE_WEB_FRAMES says; the words
// that say where, for the failure's message.
function keepFrames(label, frame, ref) {
  const dir = process.env.VITRELLE_WEB_FRAMES;
  if (!dir) return '';
  fs.mkdirSync(dir, {recursive: true});
  const slug = label.replace(/[^A-Za-z0-9]+/g, '_').slice(0, 48);
  writePng(frame, path.join(dir, `${slug}.page.png`));
  writePng(ref, path.join(dir, `${slug}.reference.png`));
  return ` (frames in ${dir}/${slug}.*.png)`;
}

// How far a frame is from vitrelle-shot at the state: {ref, got} (got as compare's).
// options: data (the data folder), size (the reference's; default the frame's own), top
// (the first row compared, or a function giving it for the frame).
function offFrom(frame, state, options) {
  const ref = reference(options.data, state, options.size || [frame.width, frame.height]);
  const top = typeof options.top === 'function' ? options.top(frame) : options.top || 0;
  return {ref, got: compare(masked(frame, ref), ref, CHANNEL_TOLERANCE, top)};
}

// The next frames show the state: a few frames are read, and the last must match
// (options as offFrom's).
async function expectFrame(page, state, label, options) {
  for (let attempt = 0; ; ++attempt) {
    await nextFrames(page, 2);
    const frame = await readCanvas(page);
    const {ref, got} = offFrom(frame, state, options);
    if (got.size && got.share <= PIXEL_SHARE) return got;
    if (attempt === 19) {
      assert.fail(`${label}: ${(got.share * 100).toFixed(2)} % of the pixels differ by more than ` +
                  `${CHANNEL_TOLERANCE} (largest ${got.largest}) from vitrelle-shot at ${JSON.stringify(state)} ` +
                  `(${frame.width} x ${frame.height})${keepFrames(label, frame, ref)}`);
    }
  }
}

// The walking phase (the eye's height is sin(phase)/50) at which off(phase), a frame's
// distance from the reference at that phase, is least: a golden-section search over a
// half turn.
function walkPhase(off) {
  let [lo, hi] = [-Math.PI / 2, Math.PI / 2];
  const g = (Math.sqrt(5) - 1) / 2;
  for (let i = 0; i < 14; ++i) {
    const a = hi - g * (hi - lo);
    const b = lo + g * (hi - lo);
    if (off(a) <= off(b)) hi = b; else lo = a;
  }
  return (lo + hi) / 2;
}

// The camera's numbers as the program keeps them: single precision, integer division,
// the heading brought back into 0..360 once.
const f32 = (x) => Math.fround(x);
const tdiv = (a, b) => Math.trunc(a / b);
function wrapHeading(yaw) {
  if (yaw > 360) return f32(yaw - 360);
  if (yaw < 0) return f32(yaw + 360);
  return yaw;
}

module.exports = {SOURCE, BUILD, PAGE, SHOT, START_CAMERA, serve, launchBrowser, dropPaths, waitFor, pageState, nextFrames,
                  framePacing,
                  readCanvas, readPng, writePng, reference, compare, glbReference, FPS_FIGURE, CHANNEL_TOLERANCE, PIXEL_SHARE,
                  browserTests, masked, keepFrames, offFrom, expectFrame, walkPhase, f32, tdiv, wrapHeading, skipUnlessPage,
                  openRunningPage};
