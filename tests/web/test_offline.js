// The page kept for offline use and its data in two parts, in headless Chromium.
// - Loaded once, then reloaded with the server refusing every connection: the service
//   worker's cache gives the whole page, the start view equals vitrelle-shot's and key 5
//   shows its model (a file of the second package). The manifest parses and every icon it
//   names is a PNG of the size it states.
// - The second package over a slow link: the room runs as fast as before; key 9 waits for
//   its model and its stand texture, the page saying what it loads and how far, and shows
//   them once the package is in; never the error box.
// - The second package stalled for good: key 6's choice is given up with a line that says
//   so, the room runs on with the start model, and key 6 pressed once the server answers
//   again shows its model with its texture.
// - The bytes: before the first frame, from a server that compresses nothing and from one
//   that gzips every answer (both under the same bound); a first visit downloads each file
//   of the build once (the service worker takes what the page fetched, and the HTTP cache
//   answers it for the rest of what the page loaded), the model tool only after the first
//   frame.
// - A new build: a server in the middle of its upload (the new list, an old file) is not
//   kept, the old copy stays whole; the whole new build costs only the changed files, the
//   page offers it; a second page opened meanwhile runs the old build beside it, and the
//   first page's Reload waits for it to close, then brings the new build, as does a reload
//   of the only page.
// - Kept whatever the server answers for the folder's address (a 404 for a page opened as
//   index.html); two builds served from two folders of one origin keep both copies.
// - A browser without DecompressionStream is told it is too old, and which versions serve.
//
// Environment and exit codes as tests/web/test_page.js. The page folder is copied, so the
// build's own stays as it is.
'use strict';

const assert = require('assert');
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const test = require('node:test');
const zlib = require('zlib');
const h = require('./harness');

const SIZE = [1024, 768];
// The frame-rate figure changes by itself; the tolerance is the page test's (WebGL on
// SwiftShader against Mesa: rounding and polygon edges).
const FPS_FIGURE = {right: 96, bottom: 20};
const CHANNEL_TOLERANCE = 8;
const PIXEL_SHARE = 0.003;
const DATA = path.join(h.BUILD, 'run');

function skip(why) {
  console.log(`NOT RUN: ${why}`);
  process.exit(77);
}
if (!fs.existsSync('/usr/bin/chromium') && !process.env.VITRELLE_CHROMIUM) skip('chromium is missing (scripts/install-deps.sh test)');
if (!fs.existsSync(path.join(h.PAGE, 'vitrelle-sw.js'))) skip(`no page with a service worker at ${h.PAGE} (the web build makes it)`);

let browser;
let root;
const servers = [];

// The bound on the bytes before the first frame, raw or gzip (the test reports both): the
// program packed and deflated, the model texts as numbers and the scripts minified, the
// build of this writing sends 0.99 MB raw and 0.98 MB gzip. The start view's picture,
// shown while those come, is bounded on its own: 98 KB on a desktop (36 KB on a phone).
const FIRST_FRAME_BYTES = 1048576;
const START_VIEW = /^vitrelle-start-/;
const START_VIEW_BYTES = 128 * 1024;
// A whole first visit until the page is kept: 2.8 MB at this writing.
const FIRST_VISIT_BYTES = 3 * 1048576;

// The harness's server with three switches: `offline` drops every connection as a lost
// network does, the answers to requests matching `slow` come as over a slow link (a
// few bytes now and then, so the download goes on and never stalls; never more than
// SLOW_LINK.upTo bytes) until release() sends the rest at once, and those matching `stall`
// send their first STALL_BYTES and then nothing more, as a link that died. options.gzip: every answer
// gzipped; options.cacheable: answers the browser's HTTP cache may keep (revalidated before
// use), as static servers send them; options.noFolder: the address of a folder ("/", "/a/")
// answered 404, as servers that list no folders do; options.root: the folder served (the
// page folder's copy by default). served.log lists every answer: {name, bytes (as sent),
// at (ms since the server started)}.
async function gatedServer(options = {}) {
  const log = [];
  const started = Date.now();
  const gate = {offline: false, slow: null, slowed: [], stall: null};
  const top = options.root || root;
  const answer = (name, req, res) => {
    if (options.noFolder && new URL(req.url, 'http://x').pathname.endsWith('/')) {
      log.push({name: new URL(req.url, 'http://x').pathname, bytes: 0, at: Date.now() - started, by: 'folder'});
      res.writeHead(404, {'Cache-Control': 'no-store'});
      res.end();
      return true;
    }
    // A folder's address is its index.html.
    const file = path.join(top, path.normalize(`/${name}${name === '' || name.endsWith('/') ? 'index.html' : ''}`));
    if (!file.startsWith(top) || !fs.existsSync(file) || !fs.statSync(file).isFile()) return false;
    let body = fs.readFileSync(file);
    const headers = {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                     'Cache-Control': options.cacheable ? 'no-cache' : 'no-store'};
    if (options.gzip) {
      body = zlib.gzipSync(body, {level: 6});
      headers['Content-Encoding'] = 'gzip';
    }
    headers['Content-Length'] = body.length;
    // Who asked: a navigation, the page's or the worker's own fetch.
    const by = `${req.headers['sec-fetch-mode'] || '?'}/${req.headers['sec-fetch-dest'] || '?'}`;
    log.push({name, bytes: body.length, at: Date.now() - started, by});
    res.writeHead(200, headers);
    if (gate.slow && gate.slow.test(req.url)) gate.slowed.push({res, body, sent: 0});
    else if (gate.stall && gate.stall.test(req.url)) res.write(body.subarray(0, STALL_BYTES));
    else res.end(body);
    return true;
  };
  const served = await h.serve(top, {answer});
  served.log = log;
  served.gate = gate;
  const [handler] = served.server.listeners('request');
  served.server.removeAllListeners('request');
  served.server.on('request', (req, res) => {
    if (gate.offline) req.socket.destroy();
    else handler(req, res);
  });
  served.trickle = setInterval(() => {
    for (const s of gate.slowed) {
      const n = Math.min(SLOW_LINK.bytes, SLOW_LINK.upTo - s.sent, s.body.length - 1 - s.sent);
      if (n <= 0) continue;
      s.res.write(s.body.subarray(s.sent, s.sent + n));
      s.sent += n;
    }
  }, SLOW_LINK.every);
  served.release = () => {
    gate.slow = null;
    for (const s of gate.slowed.splice(0)) s.res.end(s.body.subarray(s.sent));
  };
  servers.push(served);
  return served;
}

// The slow link: 8 KB a second, and at most the first 768 KB of the second package (its
// files in name order: key 5's model begins well after that).
const SLOW_LINK = {bytes: 2048, every: 250, upTo: 768 * 1024};
const STALL_BYTES = 64 * 1024;

test.before(async () => {
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'vitrelle-web-offline.'));
  fs.cpSync(h.PAGE, root, {recursive: true});
  browser = await h.launchBrowser();
});

test.after(async () => {
  if (browser) await browser.close();
  for (const s of servers) {
    clearInterval(s.trickle);
    s.gate.slowed = [];
    s.server.closeAllConnections();
    s.server.close();
  }
  if (root) fs.rmSync(root, {recursive: true, force: true});
});

const TYPES = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.css': 'text/css', '.png': 'image/png', '.webmanifest': 'application/manifest+json'};

const version = (folder = root) =>
  /const VERSION = '([0-9a-f]+)'/.exec(fs.readFileSync(path.join(folder, 'vitrelle-sw.js'), 'utf8'))[1];

// After a reload that the service worker answers with a refresh (a newer build brought
// in), the page navigates once more: the program is awaited in whichever page stands.
async function settled(page) {
  for (let attempt = 0; ; ++attempt) {
    try {
      await running(page);
      return;
    } catch (e) {
      if (attempt > 5 || !/context|navigat|detached/i.test(e.message)) throw e;
      await new Promise((r) => setTimeout(r, 500));
    }
  }
}

async function running(page) {
  await h.waitFor(page, () => window.vitrelle && window.vitrelle.state !== 'loading', 'the program to start');
  const state = await h.pageState(page);
  assert.strictEqual(state.state, 'running', `the program did not run: ${JSON.stringify(state)}\n${page.log.join('\n')}`);
  await h.nextFrames(page, 3);
}

// before(page): run before the page loads (e.g. a script for every new document).
async function openPage(url, before = null) {
  const page = await browser.newPage();
  page.log = [];
  page.on('console', (m) => page.log.push(m.text()));
  page.on('pageerror', (e) => page.log.push(`page error: ${e.message}`));
  if (before) await before(page);
  await page.setViewport({width: SIZE[0], height: SIZE[1]});
  await page.goto(url, {waitUntil: 'load'});
  await running(page);
  return page;
}

// The next frames show the state (the frame-rate figure taken from the reference).
async function expectState(page, state, label) {
  const ref = h.reference(DATA, state, SIZE);
  let got;
  for (let attempt = 0; attempt < 20; ++attempt) {
    await h.nextFrames(page, 2);
    const frame = await h.readCanvas(page);
    for (let y = 0; y < FPS_FIGURE.bottom && frame.width === ref.width; ++y) {
      ref.data.copy(frame.data, y * frame.width * 4, y * frame.width * 4, (y * frame.width + FPS_FIGURE.right) * 4);
    }
    got = h.compare(frame, ref, CHANNEL_TOLERANCE);
    if (got.size && got.share <= PIXEL_SHARE) return;
  }
  assert.fail(`${label}: ${(got.share * 100).toFixed(2)} % of the pixels differ by more than ${CHANNEL_TOLERANCE} ` +
              `(largest ${got.largest}) from vitrelle-shot at ${JSON.stringify(state)}`);
}

// In the page: the versions of the builds the origin's caches keep (a cache's name is
// "vitrelle-", the version, then the folder it serves) and any other cache by its name,
// sorted and joined.
const KEPT = `caches.keys().then((names) => names.map((n) => (/^vitrelle-([0-9a-f]{16})( |$)/.exec(n) || [0, n])[1])
  .sort().join())`;
const keptNow = (page) => page.evaluate(KEPT);

// Kept: the service worker controls the page and its cache of this version is complete,
// the origin keeping no other cache but the builds `others` (versions).
async function kept(page, expected, others = []) {
  try {
    await h.waitFor(page, `navigator.serviceWorker.controller !== null &&
      ${KEPT}.then((got) => got === ${JSON.stringify([...others, expected].sort().join())})`,
    'the page kept in its cache', 60000);
  } catch (e) {
    const seen = await page.evaluate(async () => {
      const r = await navigator.serviceWorker.getRegistration();
      const w = (x) => x && `${x.state}`;
      return {caches: await caches.keys(), controller: !!navigator.serviceWorker.controller,
              installing: w(r && r.installing), waiting: w(r && r.waiting), active: w(r && r.active),
              hooks: window.vitrelle.serviceWorker};
    });
    throw new Error(`${e.message}: ${JSON.stringify(seen)}\n${page.log.join('\n')}`);
  }
}

test('loaded once, then offline: the room from the cache', async () => {
  const served = await gatedServer();
  const page = await openPage(served.url);
  const first = version();
  await kept(page, first);
  await h.waitFor(page, () => window.vitrelle.arriving === 0, 'the second data package');

  // The manifest: installable in full screen, each icon a PNG of its stated size.
  const manifest = await page.evaluate(async () => {
    const m = await (await fetch('vitrelle.webmanifest')).json();
    const icons = [];
    for (const icon of m.icons) {
      const response = await fetch(icon.src);
      const image = response.ok ? await createImageBitmap(await response.blob()) : null;
      icons.push({sizes: icon.sizes, type: response.headers.get('Content-Type'),
                  got: image ? `${image.width}x${image.height}` : `HTTP ${response.status}`});
    }
    return {name: m.name, display: m.display, start: m.start_url, icons};
  });
  assert.deepStrictEqual([manifest.name, manifest.display, manifest.start], ['Vitrelle', 'fullscreen', './']);
  assert.ok(manifest.icons.length >= 2, JSON.stringify(manifest));
  for (const icon of manifest.icons) assert.deepStrictEqual([icon.got, icon.type], [icon.sizes, 'image/png']);

  // The network gone: nothing comes from the server, and the page comes back whole.
  served.gate.offline = true;
  const refused = await page.evaluate(() => fetch('not-kept.txt').then(() => 'answered', () => 'refused'));
  assert.strictEqual(refused, 'refused');
  await page.reload({waitUntil: 'load'});
  await running(page);
  await expectState(page, {}, 'the start view, offline');
  await page.keyboard.down('Digit5');
  await h.nextFrames(page, 2);
  await page.keyboard.up('Digit5');
  await expectState(page, {model: 5}, 'key 5, offline');
  assert.deepStrictEqual(await h.pageState(page).then((s) => [s.dialog, s.errorText]), [null, '']);

  await page.close();
});

// The frames are counted against the same page's own before the key (a busy two-core
// machine with another browser suite beside it draws only a few a second either way): a
// frozen room draws none, and one that waits for the file in each frame far fewer.
test('a key whose model and its texture are still on their way leaves the room running, then shows them', async () => {
  // A server of its own: another origin, with nothing kept yet.
  const served = await gatedServer();
  served.gate.slow = /vitrelle-more\.[0-9a-f]+\.data/;
  const page = await openPage(served.url);
  assert.ok((await h.pageState(page)).arriving > 0, 'the second package came before the first frame');
  const before = await h.framePacing(page, 3000);

  // A digit acts when it is let go. Key 9's model and its stand texture (butterfly.bmp)
  // both come with the later models.
  await page.keyboard.down('Digit9');
  await h.nextFrames(page, 2);
  await page.keyboard.up('Digit9');
  const said = await h.waitFor(page, () => {
    const e = document.getElementById('arriving');
    return e && !e.hidden && e.textContent;
  }, 'the page to say it is loading');
  assert.match(said, /^Loading the butterfly\u2026 \d+\u00a0%$/);
  // Meanwhile the room runs, with the start model, and the keys work (H, and back).
  const meanwhile = await h.framePacing(page, 3000);
  const rate = (p) => p.program / p.seconds;
  assert.ok(meanwhile.program > 0 && rate(meanwhile) >= rate(before) / 2,
            `the room slowed while the model came: ${meanwhile.program} frames in ${meanwhile.seconds.toFixed(1)} s, ` +
            `against ${before.program} in ${before.seconds.toFixed(1)} s before the key`);
  await expectState(page, {}, 'the start model while key 9\'s comes');
  await page.keyboard.down('KeyH');
  await h.nextFrames(page, 2);
  await page.keyboard.up('KeyH');
  await expectState(page, {hologram: true}, 'H while key 9\'s model comes');
  await page.keyboard.down('KeyH');
  await h.nextFrames(page, 2);
  await page.keyboard.up('KeyH');
  assert.strictEqual((await h.pageState(page)).dialog, null, 'a file on its way was reported');
  assert.ok(served.gate.slowed.length > 0, 'the package was not asked for');
  // The line follows the download.
  await h.waitFor(page, (was) => {
    const m = /(\d+)\u00a0%$/.exec(document.getElementById('arriving').textContent);
    return m && Number(m[1]) > was;
  }, 'the line\'s percentage to grow', 60000, Number(/(\d+)\u00a0%$/.exec(said)[1]));

  served.release();
  await expectState(page, {model: 9}, 'key 9 once its model and its texture are in');
  const state = await h.pageState(page);
  assert.deepStrictEqual([state.dialog, state.errorText, state.arriving], [null, '', 0]);
  assert.strictEqual(await page.$eval('#arriving', (e) => e.hidden), true);
  await page.close();
});

// The page gives a download up after a minute without a byte; here after STALL_MS, set
// through its hooks as they are made, before the download starts.
const STALL_MS = 4000;
const pressKey = async (page, code) => {
  await page.keyboard.down(code);
  await h.nextFrames(page, 2);
  await page.keyboard.up(code);
};

test('a model whose download stalls is given up, the room running; chosen again, it comes', async () => {
  const served = await gatedServer();
  served.gate.stall = /vitrelle-more\.[0-9a-f]+\.data/;
  const page = await openPage(served.url, (p) => p.evaluateOnNewDocument((ms) => {
    let hooks;
    Object.defineProperty(window, 'vitrelle', {configurable: true, get: () => hooks, set: (v) => {
      hooks = v;
      hooks.moreStallMs = ms;
    }});
  }, STALL_MS));
  // Key 6 (the sailboat, whose stand texture comes with it) while the package is stalled (or, on a machine slow enough that it was given up
  // already, on its way again); then the limit passes.
  await pressKey(page, 'Digit6');
  const said = await h.waitFor(page, () => {
    const v = window.vitrelle;
    if (v.state !== 'running' || v.dialog) return `the run ${v.state}: ${v.dialog || v.errorText}`;
    const e = document.getElementById('arriving');
    return e && !e.hidden && /^The sailboat could not/.test(e.textContent) && e.textContent;
  }, 'the page to give the download up', 90000);
  assert.strictEqual(said, 'The sailboat could not be downloaded (no data for 4\u00a0s); ' +
                     'the model shown stays. Choose it again to try once more.');
  // The program runs on, drawing the start model; no box, no end.
  await expectState(page, {}, 'the start model after key 6\'s download stalled');
  let state = await h.pageState(page);
  assert.deepStrictEqual([state.state, state.dialog, state.errorText, state.arriving], ['running', null, '', 0],
                         page.log.join('\n'));

  // The network back: the choice given up stays given up until the key comes again.
  served.gate.stall = null;
  await h.nextFrames(page, 10);
  await expectState(page, {}, 'the start model with the network back, before the key');
  await pressKey(page, 'Digit6');
  await expectState(page, {model: 6}, 'key 6 pressed again with the network back: its model and its texture');
  state = await h.pageState(page);
  assert.deepStrictEqual([state.state, state.dialog, state.errorText, state.arriving, state.moreError],
                         ['running', null, '', 0, null]);
  assert.strictEqual(await page.$eval('#arriving', (e) => e.hidden), true);
  await page.close();
});

// --- the bytes ---------------------------------------------------------------------------

const buildList = () => {
  const text = fs.readFileSync(path.join(root, 'vitrelle-files.js'), 'utf8');
  return JSON.parse(text.slice(text.indexOf('{'), text.lastIndexOf('}') + 1));
};
const MODEL_TOOL = /^vitrelle-model/;

// A page opened in a browser context of its own (nothing kept, nothing in the HTTP cache),
// or in the given one.
async function freshPage(url, context = null) {
  context = context || await browser.createBrowserContext();
  const page = await context.newPage();
  page.log = [];
  page.on('console', (m) => page.log.push(m.text()));
  page.on('pageerror', (e) => page.log.push(`page error: ${e.message}`));
  await page.bringToFront();
  await page.setViewport({width: SIZE[0], height: SIZE[1]});
  await page.goto(url, {waitUntil: 'load'});
  await running(page);
  page.context = context;
  return page;
}

// The answers the server gave before the page's first frame: the files the page asked for
// before it (the browser's own record), each counted once as the server sent it.
async function beforeFirstFrame(page, served) {
  const names = await page.evaluate(() => performance.getEntriesByType('resource')
    .filter((e) => e.startTime < window.vitrelle.firstFrameAt && e.name.startsWith(location.origin + '/'))
    .map((e) => new URL(e.name).pathname.slice(1)));
  names.push('index.html');
  const set = [...new Set(names)].sort();
  const sent = (list) => list.reduce((sum, name) => sum + served.log.find((a) => a.name === name).bytes, 0);
  return {names: set, bytes: sent(set.filter((name) => !START_VIEW.test(name))),
          picture: sent(set.filter((name) => START_VIEW.test(name)))};
}

test('before the first frame: the same files and under the bound, compressed by the server or not', async () => {
  const seen = {};
  for (const gzip of [false, true]) {
    const served = await gatedServer({gzip});
    const page = await freshPage(served.url);
    seen[gzip ? 'gzip' : 'raw'] = await beforeFirstFrame(page, served);
    await page.context.close();
  }
  const mb = (n) => `${(n / 1048576).toFixed(2)} MB`;
  console.log(`  before the first frame: ${mb(seen.raw.bytes)} raw, ${mb(seen.gzip.bytes)} gzip, and the start view's ` +
              `picture ${mb(seen.raw.picture)}; ${seen.raw.names.join(' ')}`);
  assert.deepStrictEqual(seen.gzip.names, seen.raw.names);
  for (const name of seen.raw.names) {
    assert.ok(!/^vitrelle-more\.|^vitrelle-sw\.js$/.test(name) && !MODEL_TOOL.test(name), `${name} before the first frame`);
  }
  assert.ok(seen.raw.names.includes('vitrelle.data') && seen.raw.names.includes('vitrelle-program.data'), seen.raw.names.join(' '));
  for (const [how, got] of Object.entries(seen)) {
    assert.ok(got.bytes <= FIRST_FRAME_BYTES, `${how}: ${mb(got.bytes)}`);
    assert.ok(got.picture > 0 && got.picture <= START_VIEW_BYTES, `${how}: the start view's picture, ${got.picture} bytes`);
  }
});

test('a first visit downloads each file once', async () => {
  await firstVisit(false);
});

test('a new build costs only what changed, and never half of it', async () => {
  await firstVisit(true);
});

async function firstVisit(update) {
  const served = await gatedServer({cacheable: true});
  const page = await freshPage(served.url);
  const first = version();
  await kept(page, first);
  await h.waitFor(page, () => window.vitrelle.arriving === 0, 'the second data package');
  const list = buildList();
  const times = (name, log = served.log) => log.filter((a) => a.name === name).length;
  // Files the page loads on demand only (the clip's muxer) are no part of a first visit.
  const later = Object.keys(list.files).filter((name) => list.files[name].later);
  assert.deepStrictEqual(later.filter((name) => times(name) > 0), [], 'a file loaded on demand came on the first visit');
  const files = [...Object.keys(list.files).filter((name) => !list.files[name].later), 'vitrelle-sw.js'];
  const total = served.log.reduce((sum, a) => sum + a.bytes, 0);
  const once = files.reduce((sum, name) => sum + fs.statSync(path.join(root, name)).size, 0);
  console.log(`  a first visit: ${(total / 1048576).toFixed(2)} MB (the build's files: ${(once / 1048576).toFixed(2)} MB)`);
  // Everything travels packed (the program, both data packages, the model tool), from a
  // server that compresses nothing.
  assert.ok(total <= FIRST_VISIT_BYTES, `a first visit sent ${(total / 1048576).toFixed(2)} MB`);
  // (The page itself, index.html, may come twice: Chromium keeps a navigation's answer in
  // its HTTP cache under a key of its own, which no fetch finds; it is 2 KB.)
  const again = files.filter((name) => times(name) !== (name === 'index.html' ? times(name) && Math.min(times(name), 2) : 1));
  assert.deepStrictEqual(again.map((name) => `${name}: ${times(name)}`), []);
  const firstFrame = await page.evaluate(() => window.vitrelle.firstFrameAt);
  const toolAt = served.log.filter((a) => MODEL_TOOL.test(a.name)).map((a) => a.at);
  const restAt = served.log.find((a) => /^vitrelle-more\./.test(a.name)).at;
  assert.ok(firstFrame > 0 && toolAt.length > 0 && toolAt.every((t) => t > restAt),
            'the model tool was fetched before the page had its own files');

  if (!update) {
    await page.context.close();
    return;
  }

  // One file changes, and the server has its new list before the file itself (an upload
  // in progress): nothing of it is kept, the old copy stays whole and serves the page.
  const changed = 'vitrelle-link.js';
  const before = fs.readFileSync(path.join(root, changed));
  const after = Buffer.concat([before, Buffer.from('// a later build\n')]);
  fs.writeFileSync(path.join(root, changed), after);
  execFileSync('python3', [path.join(h.SOURCE, 'cmake', 'web-page.py'), 'service-worker',
                           path.join(h.SOURCE, 'src', 'platform', 'web', 'page', 'vitrelle-sw.js'), root]);
  const second = version();
  assert.notStrictEqual(second, first);
  fs.writeFileSync(path.join(root, changed), before);
  served.log.length = 0;
  await page.reload({waitUntil: 'load'});
  await running(page);
  const workers = () => page.evaluate(async () => {
    const r = await navigator.serviceWorker.getRegistration();
    const w = (x) => x && x.state;
    return {caches: (await caches.keys()).sort(), installing: w(r.installing), waiting: w(r.waiting), active: w(r.active),
            hooks: window.vitrelle.serviceWorker};
  });
  const failing = async (what) => assert.fail(`${what}: ${JSON.stringify(await workers())}; ` +
                                              `served ${served.log.map((a) => a.name).join(' ')}\n${page.log.join('\n')}`);
  for (let waited = 0; !served.log.some((a) => a.name === changed); waited += 100) {
    if (waited >= 60000) await failing('the new build\'s install never asked for the changed file');
    await new Promise((r) => setTimeout(r, 100));
  }
  // The install fails on the old file: its cache goes with it (while it installs, the cache
  // it fills is no kept copy), and the old build stays the only one kept.
  try {
    await h.waitFor(page, `navigator.serviceWorker.getRegistration().then(async (r) =>
      !r.installing && !r.waiting && (await ${KEPT}) === ${JSON.stringify(first)})`, 'the failed install to end', 60000);
  } catch (e) {
    await failing(e.message);
  }
  assert.deepStrictEqual(await page.evaluate(() => [window.vitrelleFiles.version, !!window.vitrelle.newVersion]), [first, false]);

  // The upload ends: the next visit keeps the new build, downloading only the changed file
  // and the two lists, and offers it; the running page stays as it is.
  served.log.length = 0;
  fs.writeFileSync(path.join(root, changed), after);
  await page.reload({waitUntil: 'load'});
  await running(page);
  try {
    await h.waitFor(page, () => window.vitrelle.newVersion === true, 'the line "New version: Reload"', 60000);
  } catch (e) {
    await failing(e.message);
  }
  const how = await page.evaluate(() => {
    const n = performance.getEntriesByType('navigation')[0];
    return {controlled: !!navigator.serviceWorker.controller, workerStart: n.workerStart, transferSize: n.transferSize};
  });
  const line = await page.$eval('#new-version', (e) => e.textContent);
  assert.strictEqual(line, 'New version: Reload');
  assert.strictEqual(await page.evaluate(() => window.vitrelleFiles.version), first);
  const names = [...new Set(served.log.map((a) => a.name))].sort();
  const updateBytes = served.log.reduce((sum, a) => sum + a.bytes, 0);
  console.log(`  an update with one file changed: ${updateBytes} bytes (${names.join(' ')})`);
  // (The new list may come from the HTTP cache: the failed install above fetched it.)
  assert.deepStrictEqual(served.log.filter((a) => ![changed, 'vitrelle-files.js', 'vitrelle-sw.js'].includes(a.name))
    .map((a) => `${a.name} (${a.by}, at ${a.at} ms)`), [],
  `the page's load: ${JSON.stringify(how)}; served ${served.log.map((a) => `${a.name}@${a.at}`).join(' ')}\n${page.log.join('\n')}`);
  assert.strictEqual(times(changed), 1, changed);

  // A second page opened meanwhile runs the old build too, and the first keeps its build,
  // its worker and its kept copy: the new build still waits.
  const standing = (p) => p.evaluate(async () => {
    const r = await navigator.serviceWorker.getRegistration();
    return {version: window.vitrelleFiles.version, waiting: !!r.waiting, controlled: !!navigator.serviceWorker.controller};
  });
  const other = await freshPage(served.url, page.context);
  assert.deepStrictEqual(await standing(other), {version: first, waiting: true, controlled: true},
                         `the second page\n${other.log.join('\n')}`);
  assert.deepStrictEqual(await standing(page), {version: first, waiting: true, controlled: true}, 'the first page');
  assert.strictEqual(await keptNow(page), [first, second].sort().join());
  // Its Reload waits for the other page to close, and says so; then it brings the new build.
  const reload = () => page.$eval('#new-version button', (b) => b.click());
  await page.bringToFront();
  await reload();
  const told = await h.waitFor(page, () => /close the other pages/.test(document.getElementById('new-version').textContent) &&
                               document.getElementById('new-version').textContent, 'the line to ask for the other page');
  assert.strictEqual(told, 'New version: close the other pages of Vitrelle, then Reload');
  assert.deepStrictEqual(await standing(page), {version: first, waiting: true, controlled: true}, 'Reload beside another page');
  await other.close();
  await reload();
  await settled(page);
  await h.waitFor(page, (v) => window.vitrelleFiles.version === v, 'the new build', 30000, second);
  await kept(page, second);
  await expectState(page, {}, 'the start view of the new build');

  // A third build: a reload of the only page brings it in once it is kept.
  fs.writeFileSync(path.join(root, changed), Buffer.concat([after, Buffer.from('// a third build\n')]));
  execFileSync('python3', [path.join(h.SOURCE, 'cmake', 'web-page.py'), 'service-worker',
                           path.join(h.SOURCE, 'src', 'platform', 'web', 'page', 'vitrelle-sw.js'), root]);
  const third = version();
  await page.reload({waitUntil: 'load'});
  await running(page);
  await h.waitFor(page, () => window.vitrelle.newVersion === true, 'the third build waiting', 60000);
  await page.reload({waitUntil: 'load'});
  await settled(page);
  await h.waitFor(page, (v) => window.vitrelleFiles.version === v, 'the third build', 30000, third);
  await kept(page, third);
  await page.context.close();
}

// --- where the page is served from, and by what -------------------------------------------

test('a server that does not answer the folder\'s address: the page opened as index.html is kept', async () => {
  const served = await gatedServer({noFolder: true});
  const page = await freshPage(`${served.url}index.html`);
  // Kept, and nothing else: what the page handed over went with the install.
  await kept(page, version());
  assert.ok(served.log.some((a) => a.by === 'folder'), 'the install never asked for the folder\'s address');
  await page.context.close();
});

test('two builds served from two folders of one origin keep both copies', async () => {
  const two = fs.mkdtempSync(path.join(os.tmpdir(), 'vitrelle-web-folders.'));
  try {
    fs.cpSync(root, path.join(two, 'a'), {recursive: true});
    fs.cpSync(root, path.join(two, 'b'), {recursive: true});
    // b/ holds a later build.
    const b = path.join(two, 'b');
    fs.appendFileSync(path.join(b, 'vitrelle-link.js'), '// a later build\n');
    execFileSync('python3', [path.join(h.SOURCE, 'cmake', 'web-page.py'), 'service-worker',
                             path.join(h.SOURCE, 'src', 'platform', 'web', 'page', 'vitrelle-sw.js'), b]);
    const [va, vb] = [version(path.join(two, 'a')), version(b)];
    assert.notStrictEqual(va, vb);
    const served = await gatedServer({root: two});
    const pageA = await freshPage(`${served.url}a/`);
    await kept(pageA, va);
    const pageB = await freshPage(`${served.url}b/`, pageA.context);
    await kept(pageB, vb, [va]);
    // a/ comes back whole with the network gone.
    served.gate.offline = true;
    await pageA.bringToFront();  // a hidden page draws nothing
    await pageA.reload({waitUntil: 'load'});
    await running(pageA);
    assert.strictEqual(await pageA.evaluate(() => window.vitrelleFiles.version), va);
    assert.strictEqual(await keptNow(pageA), [va, vb].sort().join());
    await pageA.context.close();
  } finally {
    fs.rmSync(two, {recursive: true, force: true});
  }
});

test('a browser without DecompressionStream is told it is too old, and which versions serve', async () => {
  const served = await gatedServer();
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.evaluateOnNewDocument(() => { delete window.DecompressionStream; });
  await page.goto(served.url, {waitUntil: 'load'});
  await h.waitFor(page, () => window.vitrelle && window.vitrelle.state === 'ended', 'the page to end');
  const seen = await page.evaluate(() => ({text: document.getElementById('ended-error').textContent,
                                           code: document.getElementById('ended-code').textContent}));
  assert.deepStrictEqual(seen, {
    text: 'This browser is too old for Vitrelle: it cannot unpack the page\'s data. Vitrelle runs in Chrome or Edge 80 ' +
          'or newer, Firefox 113 or newer and Safari 16.4 or newer.',
    code: 'The program did not start.'});
  // Nothing it cannot unpack is downloaded.
  assert.deepStrictEqual(served.log.filter((a) => /\.data$/.test(a.name)).map((a) => a.name), []);
  await context.close();
});
