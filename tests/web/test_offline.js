// The page kept for offline use and its data in two parts, in headless Chromium.
// - Loaded once, then reloaded with the server refusing every connection: the service
//   worker's cache gives the whole page, the start view equals vitrelle-shot's and key 5
//   shows its model (a file of the second package). The manifest parses and every icon it
//   names is a PNG of the size it states.
// - The second package held back by the server: the page runs; key 5 waits for its model,
//   the page saying what it loads, and shows it once the package is let through; never
//   the error box.
//
// Environment and exit codes as tests/web/test_page.js. The page folder is copied, so the
// build's own stays as it is.
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const test = require('node:test');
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

// The harness's server with two switches: `offline` drops every connection as a lost
// network does, and requests matching `hold` wait until release().
async function gatedServer() {
  const served = await h.serve(root);
  const [handler] = served.server.listeners('request');
  served.server.removeAllListeners('request');
  Object.assign(served, {offline: false, hold: null, held: []});
  served.server.on('request', (req, res) => {
    if (served.offline) req.socket.destroy();
    else if (served.hold && served.hold.test(req.url)) served.held.push(() => handler(req, res));
    else handler(req, res);
  });
  served.release = () => {
    served.hold = null;
    served.held.splice(0).forEach((go) => go());
  };
  servers.push(served);
  return served;
}

test.before(async () => {
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'vitrelle-web-offline.'));
  fs.cpSync(h.PAGE, root, {recursive: true});
  browser = await h.launchBrowser();
});

test.after(async () => {
  if (browser) await browser.close();
  for (const s of servers) {
    s.held = [];
    s.server.closeAllConnections();
    s.server.close();
  }
  if (root) fs.rmSync(root, {recursive: true, force: true});
});

const version = () => /const VERSION = '([0-9a-f]+)'/.exec(fs.readFileSync(path.join(root, 'vitrelle-sw.js'), 'utf8'))[1];

async function running(page) {
  await h.waitFor(page, () => window.vitrelle && window.vitrelle.state !== 'loading', 'the program to start');
  const state = await h.pageState(page);
  assert.strictEqual(state.state, 'running', `the program did not run: ${JSON.stringify(state)}\n${page.log.join('\n')}`);
  await h.nextFrames(page, 3);
}

async function openPage(url) {
  const page = await browser.newPage();
  page.log = [];
  page.on('console', (m) => page.log.push(m.text()));
  page.on('pageerror', (e) => page.log.push(`page error: ${e.message}`));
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

const cacheNames = (page) => page.evaluate(async () => (await caches.keys()).filter((n) => n.startsWith('vitrelle-')).sort());

// Kept: the service worker controls the page and its cache of this version is complete.
async function kept(page, expected) {
  try {
    await h.waitFor(page, (name) => navigator.serviceWorker.controller !== null &&
      caches.keys().then((names) => names.length === 1 && names[0] === name), 'the page kept in its cache', 60000,
    `vitrelle-${expected}`);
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
  served.offline = true;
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

test('a key whose model is still on its way leaves the room running, then shows it', async () => {
  // A server of its own: another origin, with nothing kept yet.
  const served = await gatedServer();
  served.hold = /vitrelle-more\.[0-9a-f]+\.data/;
  const page = await openPage(served.url);
  assert.ok((await h.pageState(page)).arriving > 0, 'the second package came before the first frame');

  // A digit acts when it is let go.
  await page.keyboard.down('Digit5');
  await h.nextFrames(page, 2);
  await page.keyboard.up('Digit5');
  const said = await h.waitFor(page, () => {
    const line = document.getElementById('arriving');
    return line && !line.hidden && line.textContent;
  }, 'the page to say it is loading');
  assert.match(said, /^Loading model\/torus_knot\.txt\u2026 \d+\u00a0%$/);
  // Meanwhile the room runs, with the start model, and the keys work (H, and back).
  const before = (await h.pageState(page)).frames;
  await new Promise((r) => setTimeout(r, 1000));
  assert.ok((await h.pageState(page)).frames - before >= 10, 'the room froze while the model came');
  await expectState(page, {}, 'the start model while key 5\'s comes');
  await page.keyboard.down('KeyH');
  await h.nextFrames(page, 2);
  await page.keyboard.up('KeyH');
  await expectState(page, {hologram: true}, 'H while key 5\'s model comes');
  await page.keyboard.down('KeyH');
  await h.nextFrames(page, 2);
  await page.keyboard.up('KeyH');
  assert.strictEqual((await h.pageState(page)).dialog, null, 'a file on its way was reported');
  assert.ok(served.held.length > 0, 'the package was not asked for');

  served.release();
  await expectState(page, {model: 5}, 'key 5 once its model is in');
  const state = await h.pageState(page);
  assert.deepStrictEqual([state.dialog, state.errorText, state.arriving], [null, '', 0]);
  assert.strictEqual(await page.$eval('#arriving', (e) => e.hidden), true);
  await page.close();
});
