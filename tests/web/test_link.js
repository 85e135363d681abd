// The page opened by a link that names a model (index.html?model=URL), in headless
// Chromium: a GLB from the page's own server, and from another that lets other sites read
// it, shows in the plate as vitrelle-shot draws the Linux tool's import of it in key 1's
// place; every way the file cannot be had (no such file, not a model, not an http link,
// another server refusing or gone, too large for the model tool or for the device, no web
// address) gives the page's dialog with the reason, and the start model stays. A file
// chosen while the link's file still comes wins at once, and that download stops.
//
// Environment as tests/web/test_page.js. Exit 77 when Chromium or the page is missing.
'use strict';

const assert = require('assert');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const test = require('node:test');
const zlib = require('zlib');
const h = require('./harness');

const SIZE = [1024, 768];
const {FPS_FIGURE, CHANNEL_TOLERANCE, PIXEL_SHARE} = h;
const DATA = path.join(h.BUILD, 'run');
// What the model tool can read in the page (vitrelle-link.js): a file said to be larger
// is refused before its bytes come.
const TOO_LARGE = 3 * 1024 * 1024 * 1024;
// A file the tool could read but a device of 256 MB (the least a browser says) cannot take:
// the page tries at most a quarter of the device's memory.
const LARGE = 100 * 1024 * 1024;

h.skipUnlessPage('index.html', 'vitrelle-model-worker.js');

let browser;
let served;      // the page, and below links/ the files a link names
let allowing;    // another origin that lets every site read its files
let refusing;    // another origin that does not
let gone;        // an origin nobody answers at
let work;
let glb;
let ref;
const PHONE_AGENT = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) ' +
  'Chrome/120.0.0.0 Mobile Safari/537.36';

// The files below links/ on each server: name -> bytes; "big.glb" says it is TOO_LARGE
// bytes long and sends a few of them, then nothing more until the page gives up on it;
// "slow.glb" is the GLB's first half until slowRest() lets the rest go (slowGone: its
// answer was closed by the page); "gzip.glb" comes compressed, its length the compressed
// one; "none.glb" is an answer without content (204), "empty.glb" one of 0 bytes.
const LINKED = new Map();
const held = new Set();
let slowRest = null;
let slowGone = null;
function answerLinks(cors) {
  return (name, req, res) => {
    if (!name.startsWith('links/')) return false;
    const file = name.slice('links/'.length);
    const headers = cors ? {'Access-Control-Allow-Origin': '*'} : {};
    if (file === 'big.glb' || file === 'large.glb') {
      const size = file === 'big.glb' ? TOO_LARGE : LARGE;
      res.writeHead(200, {...headers, 'Content-Type': 'model/gltf-binary', 'Content-Length': String(size)});
      res.write(Buffer.alloc(1024));
      held.add(res);
      res.on('close', () => held.delete(res));
      return true;
    }
    if (file === 'slow.glb') {
      const bytes = LINKED.get('my model.glb');
      const half = bytes.length >> 1;
      res.writeHead(200, {...headers, 'Content-Type': 'model/gltf-binary', 'Content-Length': String(bytes.length)});
      res.write(bytes.subarray(0, half));
      slowRest = () => res.end(bytes.subarray(half));
      slowGone = new Promise((resolve) => res.on('close', resolve));
      return true;
    }
    if (file === 'gzip.glb') {
      const packed = zlib.gzipSync(LINKED.get('my model.glb'));
      res.writeHead(200, {...headers, 'Content-Type': 'model/gltf-binary', 'Content-Encoding': 'gzip',
                          'Content-Length': String(packed.length)});
      res.end(packed);
      return true;
    }
    if (file === 'none.glb' || file === 'empty.glb') {
      res.writeHead(file === 'none.glb' ? 204 : 200, {...headers, 'Content-Length': '0'});
      res.end();
      return true;
    }
    if (!LINKED.has(file)) {
      res.writeHead(404, headers);
      res.end('not found');
      return true;
    }
    const bytes = LINKED.get(file);
    res.writeHead(200, {...headers, 'Content-Type': 'application/octet-stream', 'Content-Length': String(bytes.length),
                        'Cache-Control': 'no-store'});
    res.end(bytes);
    return true;
  };
}

test.before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'vitrelle-web-link.'));
  ({glb, ref} = h.glbReference(work, DATA));
  LINKED.set('my model.glb', fs.readFileSync(glb));
  LINKED.set('a+b.glb', fs.readFileSync(glb));
  LINKED.set('notes.txt', Buffer.from('this is not a model\n'));
  served = await h.serve(h.PAGE, {answer: answerLinks(false)});
  allowing = await h.serve(work, {answer: answerLinks(true)});
  refusing = await h.serve(work, {answer: answerLinks(false)});
  gone = await h.serve(work);
  await new Promise((r) => gone.server.close(r));
  browser = await h.launchBrowser();
});

test.after(async () => {
  for (const res of held) res.destroy();
  if (browser) await browser.close();
  for (const s of [served, allowing, refusing]) if (s) s.server.close();
  if (work) fs.rmSync(work, {recursive: true, force: true});
});

// The page at the configured size with ?model=link (written into the address as it
// stands when raw), running; deviceMemory, when given, is what the browser says it has.
async function openLink(link, raw = false, deviceMemory = 0) {
  const page = await browser.newPage();
  if (deviceMemory) {
    await page.evaluateOnNewDocument((gb) => {
      Object.defineProperty(Navigator.prototype, 'deviceMemory', {get: () => gb, configurable: true});
    }, deviceMemory);
  }
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push(`page error: ${e.message}`));
  await page.bringToFront();  // a hidden page draws nothing
  await page.setViewport({width: SIZE[0], height: SIZE[1]});
  await page.goto(`${served.url}?model=${raw ? link : encodeURIComponent(link)}`, {waitUntil: 'load'});
  await h.waitFor(page, () => window.vitrelle && (window.vitrelle.state !== 'loading'), 'the program to start');
  const state = await h.pageState(page);
  assert.strictEqual(state.state, 'running', `the program did not run: ${JSON.stringify(state)}\n${log.join('\n')}`);
  // (No frames are awaited here: the program's own box, for a file that is no model, holds
  // its loop until it is closed, as a message box does.)
  return page;
}

// The next frames show the start view of the data folder `data` (within the tolerance,
// the frame-rate figure left out).
async function expectStart(page, label, data) {
  const expected = h.reference(data, {}, SIZE);
  let got;
  for (let attempt = 0; attempt < 20; ++attempt) {
    await h.nextFrames(page, 2);
    const frame = await h.readCanvas(page);
    for (let y = 0; y < FPS_FIGURE.bottom; ++y) {
      const start = y * frame.width * 4;
      expected.data.copy(frame.data, start, start, start + FPS_FIGURE.right * 4);
    }
    got = h.compare(frame, expected, CHANNEL_TOLERANCE);
    if (got.size && got.share <= PIXEL_SHARE) return;
  }
  assert.fail(`${label}: ${(got.share * 100).toFixed(2)} % of the pixels differ by more than ${CHANNEL_TOLERANCE} ` +
              `(largest ${got.largest}) from vitrelle-shot's start view`);
}

test('a link to a GLB shows it in the plate: from the page\'s server, or another that allows it', async () => {
  const size = LINKED.get('my model.glb').length;
  for (const [label, link] of [['same origin, relative', 'links/my%20model.glb'],
                               ['another origin allowing it', `${allowing.url}links/my%20model.glb`]]) {
    const page = await openLink(link);
    try {
      await expectStart(page, `${label}: the linked GLB`, ref);
      const got = await page.evaluate(() => ({...window.vitrelle.link}));
      assert.deepStrictEqual([got.state, got.name, got.received, got.total, got.handed, (await h.pageState(page)).dialog],
                             ['fetched', 'my model.glb', size, size, true, null], label);
      // The progress line is gone; the key brings the start model back.
      assert.strictEqual(await page.$eval('#link-progress', (e) => e.hidden), true, `${label}: the progress line stays`);
      // No model button is the current one while the link's model is shown; key 1 marks the teapot's.
      const current = () => page.$$eval('#controls button[aria-current="true"]', (l) => l.map((b) => b.getAttribute('aria-label')));
      assert.deepStrictEqual(await current(), [], `${label}: a model button marked current`);
      await page.keyboard.down('Digit1');
      await h.nextFrames(page, 2);
      await page.keyboard.up('Digit1');
      await expectStart(page, `${label}: key 1 after the link`, DATA);
      assert.deepStrictEqual(await current(), ['Teapot'], `${label}: key 1`);
    } finally {
      await page.close();
    }
  }
});

test('on a phone the line on the controls waits while the HUD shows the link\'s import; Help brings it back', async () => {
  const page = await browser.newPage();
  try {
    // Each change of what the frames show, with the line's state right after it.
    await page.evaluateOnNewDocument(() => {
      window.seen = [];
      window.addEventListener('vitrelle-shown', () => window.seen.push({
        importLine: window.vitrelle.shownState.importLine, hintShown: !document.getElementById('hint').hidden}));
    });
    await page.setUserAgent(PHONE_AGENT);
    await page.bringToFront();
    await page.setViewport({width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
    await page.goto(`${served.url}?model=links/my%20model.glb`, {waitUntil: 'load'});
    await h.waitFor(page, () => window.vitrelle && window.vitrelle.shownState.model === -1, 'the linked model in the plate');
    const seen = await page.evaluate(() => window.seen);
    assert.ok(seen.some((s) => s.importLine), `the HUD never showed the import line: ${JSON.stringify(seen)}`);
    assert.deepStrictEqual(seen.filter((s) => s.importLine && s.hintShown), [], 'the line covers the import line');
    assert.deepStrictEqual(await page.$eval('#hint', (e) => [e.hidden, e.querySelector('#hint-touch').hidden]),
                           [false, false], 'the line on the controls is not back after the import');
    // The first touch takes it, Help brings it back, and Help again takes it.
    const client = await page.createCDPSession();
    const tap = async (selector) => {
      const [x, y] = await page.$eval(selector, (e) => {
        const r = e.getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];
      });
      await client.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x, y, id: 3}]});
      await client.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
    };
    const hint = () => page.$eval('#hint', (e) => e.hidden ? 'hidden' : 'shown');
    await tap('#canvas');
    assert.strictEqual(await hint(), 'hidden');
    const help = '#controls .actions button:nth-child(2)';
    await tap(help);
    assert.deepStrictEqual([await hint(), await page.$eval(help, (b) => b.getAttribute('aria-pressed'))], ['shown', 'true']);
    await tap(help);
    assert.deepStrictEqual([await hint(), await page.$eval(help, (b) => b.getAttribute('aria-pressed'))], ['hidden', 'false']);
  } finally {
    await page.close();
  }
});

test('a link that gives no model: the dialog says why, and the start model stays', async () => {
  const cases = [
    ['a missing file', 'links/missing.glb',
     /^Unable to show the model at http:\/\/127\.0\.0\.1:\d+\/links\/missing\.glb:\nthere is no such file \(HTTP 404\)\.$/],
    ['a file that is not a model', 'links/notes.txt',
     /^Unable to show the model notes\.txt: the file is damaged or cut short\.\nInvalid numeric input\.$/],
    ['a file: link', 'file:///etc/hostname',
     /^Unable to show the model at file:\/\/\/etc\/hostname:\nonly http and https links are fetched, not file links\.$/],
    ['a data: link', 'data:model/gltf-binary;base64,Z2xURg==', /\nonly http and https links are fetched, not data links\.$/],
    ['no web address', 'http://[not', /^Unable to show the model at http:\/\/\[not:\nit is not a web address\.$/],
    ['another origin refusing', `${refusing.url}links/my%20model.glb`,
     /\nthe server at http:\/\/127\.0\.0\.1:\d+ does not let other sites read its files \(it sends no Access-Control-Allow-Origin/],
    ['another origin gone', `${gone.url}links/my%20model.glb`, /\nthe server at http:\/\/127\.0\.0\.1:\d+ could not be reached\.$/],
    ['too large for the model tool', 'links/big.glb', /\nit is 3072 MB, more than the 2048 MB the model tool can read in the page\.$/],
    ['too large for the device', 'links/large.glb',
     /\nit is 100 MB, more than this device can take in the page \(64 MB with its 0\.25 GB of memory\)\.$/, 0.25],
    ['an empty model=', '', /^Unable to show the model:\nthe link names no file \(model= is empty\)\.$/],
    ['an answer without content', 'links/none.glb', /\/links\/none\.glb:\nthe server sent no file \(HTTP 204 No Content\)\.$/],
    ['an empty answer', 'links/empty.glb', /\/links\/empty\.glb:\nthe server sent an empty file\.$/],
  ];
  for (const [label, link, reason, deviceMemory] of cases) {
    const page = await openLink(link, false, deviceMemory);
    try {
      const text = await h.waitFor(page, () => window.vitrelle.dialog, `${label}: the dialog`);
      assert.match(text, reason, label);
      assert.strictEqual(await page.$eval('.dialog h2', (e) => e.textContent), 'Vitrelle', label);
      await page.click('#dialog-ok');
      await expectStart(page, `${label}: the start model after the dialog`, DATA);
      assert.strictEqual((await h.pageState(page)).state, 'running', label);
    } finally {
      await page.close();
    }
  }
  // The page let go of the files too large for the tool or the device at once (within a
  // bounded wait).
  for (const deadline = Date.now() + 10000; held.size > 0 && Date.now() < deadline;) {
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.strictEqual(held.size, 0, 'the page went on reading the file too large for the tool');
});

test('while the file comes the room runs and a line says how much has come; then the plate shows it', async () => {
  const page = await openLink('links/slow.glb');
  try {
    const line = await h.waitFor(page, () => {
      const e = document.getElementById('link-progress');
      return e && !e.hidden && window.vitrelle.frames > 5 ? e.textContent : null;
    }, 'the progress line with the room drawn');
    assert.strictEqual(line, 'Fetching slow.glb\u2026 1 KB of 1 KB (50\u00a0%)');
    await expectStart(page, 'the start model while the file comes', DATA);
    slowRest();
    await expectStart(page, 'the slow GLB once it has come', ref);
    assert.strictEqual(await page.$eval('#link-progress', (e) => e.hidden), true, 'the progress line stays');
  } finally {
    await page.close();
  }
});

test('a \'+\' in the link\'s path stays a \'+\'; a compressed answer never shows over 100 %', async () => {
  const size = LINKED.get('my model.glb').length;
  for (const [label, link, name, total] of [['a + in the path', 'links/a+b.glb', 'a+b.glb', size],
                                            ['a compressed answer', 'links/gzip.glb', 'gzip.glb', null]]) {
    const page = await openLink(link, true);
    try {
      // Every line the page says while it comes stays at 100 % or below.
      await page.evaluate(() => {
        window.linkLines = [];
        const watch = () => {
          const e = document.getElementById('link-progress');
          if (e && !e.hidden) window.linkLines.push(e.textContent);
          if (window.vitrelle.link.state === 'fetching') requestAnimationFrame(watch);
        };
        watch();
      });
      await expectStart(page, `${label}: the linked GLB`, ref);
      const got = await page.evaluate(() => ({...window.vitrelle.link}));
      assert.deepStrictEqual([got.state, got.name, got.received, got.total], ['fetched', name, size, total], label);
      for (const line of await page.evaluate(() => window.linkLines)) {
        const percent = /\((\d+)\u00a0%\)/.exec(line);
        assert.ok(!percent || Number(percent[1]) <= 100, `${label}: the line says ${line}`);
      }
    } finally {
      await page.close();
    }
  }
});

test('a file chosen while the link\'s file comes is shown at once, and the download stops', async () => {
  const page = await openLink('links/slow.glb');
  try {
    await h.waitFor(page, () => window.vitrelle.link.received > 0 && window.vitrelle.frames > 3, 'the first half');
    // The torus knot's model text, dropped as a file manager drops it: the plate shows it
    // as key 1's model would be shown.
    const knot = path.join(work, 'knot.txt');
    fs.copyFileSync(path.join(DATA, 'model', 'torus_knot.txt'), knot);
    const knotData = path.join(work, 'knot-ref');
    for (const part of ['bmp', 'model']) fs.cpSync(path.join(DATA, part), path.join(knotData, part), {recursive: true});
    fs.copyFileSync(knot, path.join(knotData, 'model', 'teaport.txt'));
    await h.dropPaths(page, [knot]);
    await expectStart(page, 'the chosen file while the link comes', knotData);
    await slowGone;
    const got = await page.evaluate(() => ({...window.vitrelle.link}));
    assert.strictEqual(got.state, 'given up');
    assert.strictEqual(await page.$eval('#link-progress', (e) => e.hidden), true, 'the progress line stays');
    assert.strictEqual((await h.pageState(page)).dialog, null, 'a dialog for the given-up link');
    await h.nextFrames(page, 5);
    await expectStart(page, 'the chosen file stays', knotData);
  } finally {
    await page.close();
  }
});
