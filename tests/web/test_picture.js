// The page's picture of the view: "Save picture" (and F12) download the canvas's frame
// without the HUD as "Vitrelle YYYY-MM-DD HH.MM.SS.png", caught through DevTools' download
// behaviour and held against vitrelle-shot --no-hud; "Share", with the browser's share
// replaced by a recorder, hands over that PNG (its type, name and bytes checked), the title
// "Vitrelle" and the page's address (with its ?model= while a link's model is on the plate,
// none once a key has chosen another); a cancelled share is no error. The HUD tells a
// share's end only once the sheet has closed: the line for a share, none for a cancel, and
// the failure's for a failure. Where the browser cannot share files, no Share button.
//
// Environment as for test_page.js. Exit 77 when Chromium or the page is missing.
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const test = require('node:test');
const {PNG} = require('pngjs');
const h = require('./harness');

const DATA = path.join(h.BUILD, 'run');
const NAME = /^Vitrelle \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.png$/;

const run = h.browserTests(test);

// The PNG's pixels against vitrelle-shot --no-hud at the state, the whole frame.
function expectPicture(bytes, state, label) {
  const png = PNG.sync.read(bytes);
  const got = {width: png.width, height: png.height, data: png.data};
  assert.deepStrictEqual([got.width, got.height], [1024, 768], `${label}: the picture's size`);
  const ref = h.reference(DATA, {...state, noHud: true}, [1024, 768]);
  const off = h.compare(got, ref, h.CHANNEL_TOLERANCE);
  assert.ok(off.share <= h.PIXEL_SHARE, `${label}: ${(off.share * 100).toFixed(2)} % of the pixels differ ` +
            `(largest ${off.largest}) from vitrelle-shot --no-hud${h.keepFrames(label, got, ref)}`);
}

async function downloadsInto(page, dir) {
  const client = await page.createCDPSession();
  await client.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: dir, eventsEnabled: true});
  return client;
}

async function nextDownload(dir, before, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const done = fs.readdirSync(dir).filter((n) => !before.includes(n) && !n.endsWith('.crdownload'));
    if (done.length) return done[0];
    if (Date.now() > deadline) throw new Error(`no download within ${timeoutMs} ms (${fs.readdirSync(dir)})`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

test('Save picture and F12 download the view without the HUD', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vitrelle-downloads.'));
  const page = await h.openRunningPage(run);
  try {
    await downloadsInto(page, dir);
    const seen = await page.evaluate(() => [...document.querySelectorAll('#picture-bar button')]
        .map((b) => ({name: b.textContent, shown: !b.hidden && b.getClientRects().length > 0})));
    // Headless Chromium on Linux shares no files: Share stays hidden.
    assert.deepStrictEqual(seen, [{name: 'Save picture', shown: true}, {name: 'Share', shown: false}]);
    await page.click('#picture-bar .picture-save');
    const first = await nextDownload(dir, []);
    assert.match(first, NAME);
    expectPicture(fs.readFileSync(path.join(dir, first)), {}, 'Save picture');
    assert.deepStrictEqual(await page.evaluate(() => window.vitrelle.pictures.saved), [first]);

    // F12 on the page, with the hologram on.
    await page.keyboard.press('KeyH');
    await h.expectFrame(page, {hologram: true}, 'the hologram', {data: DATA});
    await page.keyboard.press('F12');
    const second = await nextDownload(dir, [first]);
    assert.match(second, NAME);
    expectPicture(fs.readFileSync(path.join(dir, second)), {hologram: true}, 'F12');
    assert.deepStrictEqual(page.log.filter((l) => l.startsWith('page error')), []);
  } finally {
    await page.close();
    fs.rmSync(dir, {recursive: true, force: true});
  }
});

// A share sheet that records what it is handed, and answers as told (window.shareAnswer:
// 'ok', 'cancel' or 'fail'; window.shareHeld: a promise the answer waits for).
function installRecorder() {
  window.shared = [];
  window.shareAnswer = 'ok';
  navigator.canShare = (data) => !!data && Array.isArray(data.files) && data.files.every((f) => f.type === 'image/png');
  window.sheets = 0;  // the sheets opened, counted as they open
  navigator.share = async (data) => {
    ++window.sheets;
    const files = await Promise.all((data.files || []).map(async (f) => {
      const bytes = new Uint8Array(await f.arrayBuffer());
      let s = '';
      for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return {name: f.name, type: f.type, bytes: btoa(s)};
    }));
    window.shared.push({title: data.title, url: data.url, text: data.text, files});
    if (window.shareHeld) await window.shareHeld;
    if (window.shareAnswer === 'cancel') throw new DOMException('Share canceled', 'AbortError');
    if (window.shareAnswer === 'fail') throw new DOMException('Permission denied', 'NotAllowedError');
  };
}

test('Share hands the share sheet the picture, the title and the address; a cancelled share is no error',
     async () => {
  const page = await h.openRunningPage(run, {before: (p) => p.evaluateOnNewDocument(installRecorder)});
  try {
    const shown = await page.$eval('#picture-bar .picture-share', (b) => !b.hidden);
    assert.ok(shown, 'Share is hidden where the browser can share a PNG');
    await page.click('#picture-bar .picture-share');
    await h.waitFor(page, () => window.vitrelle.pictures.shared.length === 1, 'the share');
    const [one] = await page.evaluate(() => window.shared);
    const origin = new URL(run.served.url).origin;
    assert.strictEqual(one.title, 'Vitrelle');
    assert.strictEqual(one.url, `${origin}/`);
    assert.strictEqual(one.files.length, 1);
    assert.strictEqual(one.files[0].type, 'image/png');
    assert.match(one.files[0].name, NAME);
    expectPicture(Buffer.from(one.files[0].bytes, 'base64'), {}, 'Share');

    // Cancelled: no error, no line.
    await page.evaluate(() => { window.shareAnswer = 'cancel'; });
    await page.click('#picture-bar .picture-share');
    await h.waitFor(page, () => window.vitrelle.pictures.cancelled === 1, 'the cancelled share');
    const after = await page.evaluate(() => ({
      error: window.vitrelle.pictures.error, shared: window.vitrelle.pictures.shared.length,
      line: (document.getElementById('picture-status') || {}).textContent || ''}));
    assert.deepStrictEqual(after, {error: '', shared: 1, line: ''});
    await h.nextFrames(page, 3);  // the frames go on
    assert.deepStrictEqual(page.log.filter((l) => l.startsWith('page error')), []);
  } finally {
    await page.close();
  }
});

// The HUD's picture line stands in the rows below the frame-rate figure (app/frame.cpp).
const LINE_ROWS = [24, 64];
// How far the line's rows are off the reference without the line, at most, over the next
// `frames` frames (the first read at once: the line stays only 4 s, a few frames on a busy
// machine): a line drawn puts a few percent of them off, none drawn leaves them within the
// comparison's tolerance.
async function lineShown(page, frames) {
  let off = 0;
  for (let i = 0; i < frames; ++i) {
    if (i) await h.nextFrames(page, 1);
    const frame = await h.readCanvas(page);
    const ref = h.reference(DATA, {}, [frame.width, frame.height]);
    off = Math.max(off, h.compare(frame, ref, h.CHANNEL_TOLERANCE, ...LINE_ROWS).share);
  }
  return off;
}

test('the HUD tells how a share ended once the sheet has closed: shared, nothing for a cancel, why for a failure',
     async () => {
  const cases = [
    {answer: 'ok', line: true, record: (p) => p.shared.length === 1},
    {answer: 'cancel', line: false, record: (p) => p.cancelled === 1},
    {answer: 'fail', line: true, record: (p) => p.error === 'Permission denied',
     said: 'The picture could not be shared (Permission denied).'},
  ];
  for (const c of cases) {
    const page = await h.openRunningPage(run, {before: (p) => p.evaluateOnNewDocument(installRecorder)});
    try {
      await page.evaluate((answer) => {
        window.shareAnswer = answer;
        window.shareHeld = new Promise((resolve) => { window.closeSheet = resolve; });
      }, c.answer);
      await page.click('#picture-bar .picture-share');
      await h.waitFor(page, () => window.sheets === 1, 'the share sheet');
      // While the sheet is open, nothing is told.
      const open = await lineShown(page, 3);
      assert.ok(open <= h.PIXEL_SHARE, `${c.answer}: a line while the sheet is open (${(open * 100).toFixed(2)} % off)`);
      await h.waitFor(page, () => window.shared.length === 1, 'the share sheet\'s picture');
      await page.evaluate(() => window.closeSheet());
      await h.waitFor(page, `(${c.record})(window.vitrelle.pictures)`, `the share's end (${c.answer})`);
      const off = await lineShown(page, 4);
      if (c.line) assert.ok(off > 0.01, `${c.answer}: no line on the HUD`);
      else assert.ok(off <= h.PIXEL_SHARE, `${c.answer}: a line on the HUD (${(off * 100).toFixed(2)} % off)`);
      const said = await page.evaluate(() => (document.getElementById('picture-status') || {}).textContent || '');
      assert.strictEqual(said, c.said || '', c.answer);
    } finally {
      await page.close();
    }
  }
});

test('the shared address names a link\'s model while it is on the plate, and not once a key chose another', async () => {
  const model = fs.readFileSync(path.join(DATA, 'model', 'box.txt'));
  const served = await h.serve(h.PAGE, {answer: (name, req, res) => {
    if (name !== 'links/ship one.txt') return false;
    res.writeHead(200, {'Content-Type': 'text/plain', 'Cache-Control': 'no-store'});
    res.end(model);
    return true;
  }});
  const linked = `${served.url}links/ship%20one.txt`;
  const page = await h.openRunningPage({browser: run.browser, served},
                                       {query: `?model=${encodeURIComponent(linked)}`,
                                        before: (p) => p.evaluateOnNewDocument(installRecorder)});
  try {
    await h.waitFor(page, () => window.vitrelle.link.handed && window.vitrelle.link.state === 'fetched',
                    'the link\'s model handed to the program');
    const share = async (n) => {
      await page.click('#picture-bar .picture-share');
      await h.waitFor(page, (k) => window.vitrelle.pictures.shared.length === k, 'the share', 60000, n);
      return (await page.evaluate(() => window.shared))[n - 1].url;
    };
    const origin = new URL(served.url).origin;
    assert.strictEqual(await share(1), `${origin}/?${new URLSearchParams({model: linked})}`);
    await page.keyboard.down('Digit5');
    await h.nextFrames(page, 2);
    await page.keyboard.up('Digit5');
    await h.expectFrame(page, {model: 5}, 'key 5 after the link', {data: DATA});
    assert.strictEqual(await share(2), `${origin}/`);
  } finally {
    await page.close();
    served.server.close();
  }
});
