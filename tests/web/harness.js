// What the browser tests share: a static server for the page folder on 127.0.0.1, headless
// Chromium driven by puppeteer-core (the system's browser, never a downloaded one), the
// canvas read back as RGBA, vitrelle-shot's reference frames, and the comparison.
'use strict';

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
};

// Serves the files below root until closed. options.missing: names answered with 404;
// options.hold(name): a promise the answer for that name waits for (a slow download).
function serve(root, options = {}) {
  const server = http.createServer(async (req, res) => {
    const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const name = url === '/' ? 'index.html' : url.slice(1);
    if (options.hold) await options.hold(name);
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
async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vitrelle-chromium.'));
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM, headless: true, userDataDir: profile, protocolTimeout: 120000,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-gpu-sandbox',
           '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
           '--disable-quic', '--disable-features=Translate,MediaRouter', '--mute-audio',
           '--disable-renderer-backgrounding', '--disable-background-timer-throttling',
           '--disable-backgrounding-occluded-windows'],
  });
  // The profile goes when the browser's process has ended (it writes to it until then).
  browser.process().once('exit', () => fs.rmSync(profile, {recursive: true, force: true, maxRetries: 5}));
  return browser;
}

// A browser and a server of the page folder for a test file's cases: started before the
// first, gone after the last. suite.browser and suite.served hold them meanwhile.
function pageSuite(test, root = PAGE) {
  const suite = {browser: null, served: null};
  test.before(async () => {
    suite.served = await serve(root);
    suite.browser = await launchBrowser();
  });
  test.after(async () => {
    if (suite.browser) await suite.browser.close();
    if (suite.served) suite.served.server.close();
  });
  return suite;
}

// Drops files onto the page at (x, y) through the DevTools protocol, as a file manager's
// drag does: paths of real files or folders.
async function dropPaths(page, paths, x = 100, y = 100) {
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

module.exports = {SOURCE, BUILD, PAGE, SHOT, START_CAMERA, serve, launchBrowser, pageSuite, dropPaths, waitFor, pageState, nextFrames,
                  readCanvas, readPng, writePng, reference, compare};
