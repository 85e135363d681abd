// The web page in headless Chromium, held to the same pictures as the native programs: each
// frame at a known state equals vitrelle-shot at that state (drawn from the same data
// folder) within the tolerance below. Then the page's own parts: the pointer captured by a
// click, walking, Escape held, and the "ended" view of a program that fails.
//
// Environment: VITRELLE_WEB_PAGE (the page folder, default build-web/page), VITRELLE_BUILD
// (the Linux build tree, for vitrelle-shot and its run folder), VITRELLE_WEB_FRAMES (a
// folder to keep the frames of a failing case in). Exit 77 when Chromium or the page is
// missing.
'use strict';

const assert = require('assert');
const crypto = require('crypto');
const os = require('os');
const fs = require('fs');
const path = require('path');
const test = require('node:test');
const h = require('./harness');

const SIZE = [1024, 768];
// The tolerance of every comparison and the frame-rate figure left out of it: harness.js.
const {CHANNEL_TOLERANCE, PIXEL_SHARE, masked, keepFrames} = h;
const DATA = path.join(h.BUILD, 'run');
const START = h.START_CAMERA;

const run = h.browserTests(test);

// A page at the configured size, loaded and drawing.
const openPage = (query = '') => h.openRunningPage(run, {viewport: {width: SIZE[0], height: SIZE[1]}, query});

// The next frames show the state: a few frames are read, and the last must match.
const expectState = (page, state, label, data = DATA) => h.expectFrame(page, state, label, {data, size: SIZE});

async function press(page, key) {
  await page.keyboard.down(key);
  await h.nextFrames(page, 2);
  await page.keyboard.up(key);
}

test('the start view, each digit, H and F1 look as vitrelle-shot draws them', async () => {
  const page = await openPage();
  const figures = [];
  figures.push(['start', await expectState(page, {}, 'start view')]);
  for (const digit of [2, 3, 4, 5, 6, 7, 8, 9, 0, 1]) {
    await press(page, `Digit${digit}`);
    figures.push([`key ${digit}`, await expectState(page, {model: digit}, `key ${digit}`)]);
  }
  await press(page, 'KeyH');
  figures.push(['H', await expectState(page, {hologram: true}, 'H')]);
  await press(page, 'KeyH');
  await press(page, 'F1');
  figures.push(['F1', await expectState(page, {help: true}, 'F1')]);
  for (const [label, got] of figures) {
    console.log(`  ${label.padEnd(6)} ${(got.share * 100).toFixed(3)} % off, largest ${got.largest}`);
  }
  await page.close();
});

test('every frame drawn is shown: one program frame to each animation frame, on a desktop and a phone', async () => {
  for (const viewport of [{width: 1024, height: 768}, {width: 390, height: 844}]) {
    const page = await h.openRunningPage(run, {viewport});
    const got = await h.framePacing(page, 3000, 20, 40000);
    const ratio = got.animation / got.program;
    console.log(`  ${viewport.width} x ${viewport.height}: ${got.animation} animation frames, ${got.program} ` +
                `program frames in ${got.seconds.toFixed(1)} s (${ratio.toFixed(2)})`);
    // (The program draws one frame in each animation frame; the first and the last of the
    // span may fall either side. A machine busy with other work may run few animation
    // frames, so the count goes on until there are twenty.)
    assert.ok(got.program >= 18, `${viewport.width} x ${viewport.height}: only ${got.program} frames in ` +
              `${got.seconds.toFixed(1)} s`);
    assert.ok(ratio >= 0.9 && ratio <= 1.1, `${viewport.width} x ${viewport.height}: ${ratio.toFixed(2)} animation ` +
              'frames to a program frame: frames drawn that are never shown, or frames missed');
    await page.close();
  }
});

// The first package travels packed (the pictures' rows as differences, deflated) and is
// unpacked by the page: every file the program can read is the run folder's, byte for byte.
test('the files the program reads are the run folder\'s bytes exactly', async () => {
  const page = await openPage();
  await h.waitFor(page, () => window.vitrelle.arriving === 0, 'the second data package');
  const got = await page.evaluate(async () => {
    const out = {};
    const hex = (d) => Array.from(new Uint8Array(d), (b) => b.toString(16).padStart(2, '0')).join('');
    const walk = async (dir) => {
      for (const name of Module.FS.readdir(dir)) {
        if (name === '.' || name === '..') continue;
        const full = `${dir}/${name}`;
        if (Module.FS.isDir(Module.FS.stat(full).mode)) await walk(full);
        else out[full.slice('/vitrelle/'.length)] = hex(await crypto.subtle.digest('SHA-256', Module.FS.readFile(full)));
      }
    };
    await walk('/vitrelle');
    return out;
  });
  const runFolder = path.join(path.dirname(h.PAGE), 'host', 'run');
  const want = {};
  const walk = (dir, prefix) => {
    for (const name of fs.readdirSync(dir)) {
      const full = path.join(dir, name);
      if (fs.statSync(full).isDirectory()) walk(full, `${prefix}${name}/`);
      else want[prefix + name] = crypto.createHash('sha256').update(fs.readFileSync(full)).digest('hex');
    }
  };
  walk(fs.existsSync(runFolder) ? runFolder : DATA, '');
  assert.ok(Object.keys(want).filter((n) => n.endsWith('.bmp')).length >= 18, Object.keys(want).join(' '));
  assert.deepStrictEqual(got, want);
  await page.close();
});

// The page's unpacking of pictures the run folder does not have: a width whose rows end in
// padding, a picture stored top-down, one with bytes after its rows, a 32-bit one (rows
// filtered), and of model texts with tokens that travel as written, packed by the build's
// own packer (the fixtures of tests/tools/test_web_page_pack.py).
test('the page unpacks pictures of other widths and depths and model texts exactly', async () => {
  const fixtures = path.join(h.SOURCE, 'tests', 'tools', 'test_web_page_pack.py');
  const made = JSON.parse(require('child_process').execFileSync('python3', ['-c', `
import base64, importlib.util, json, sys
found = importlib.util.spec_from_file_location("t", sys.argv[1]); t = importlib.util.module_from_spec(found)
found.loader.exec_module(t)
files = [("/padded.bmp", t.bmp(301, 40, smooth=True)), ("/topdown.bmp", t.bmp(64, -48, smooth=True)),
         ("/tail.bmp", t.bmp(301, 40, smooth=True, tail=b"after")), ("/alpha.bmp", t.bmp(40, 30, bits=32, smooth=True)),
         ("/odd.txt", t.model_text(seed=3)), ("/crlf.txt", t.model_text(seed=4).replace(b"\\n", b"\\r\\n"))]
entries = [t.web_page.packed_entry(p, d)[0] for p, d in files]
print(json.dumps({"package": base64.b64encode(t.web_page.pack_first(files)).decode(), "ways": entries,
                  "files": {p: base64.b64encode(d).decode() for p, d in files}}))`, fixtures], {maxBuffer: 1 << 26}));
  assert.ok(['webp', 'filter', 'numbers'].every((way) => made.ways.some((e) => e[way])), JSON.stringify(made.ways));
  const page = await openPage();
  const got = await page.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const out = {};
    for (const f of await window.vitrelle.unpack(bytes)) {
      let text = '';
      for (let i = 0; i < f.bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, f.bytes.subarray(i, i + 0x8000));
      out[f.path] = btoa(text);
    }
    return out;
  }, made.package);
  for (const [name, want] of Object.entries(made.files)) assert.ok(got[name] === want, `${name} differs after the page's unpacking`);
  await page.close();
});

// --- the camera as the program keeps it --------------------------------------------------

const {f32, tdiv} = h;
const wrap = h.wrapHeading;

test('a move of the captured pointer turns the view, W walks along it, Escape held ends with 0', async () => {
  const page = await openPage();
  const [cx, cy] = [SIZE[0] / 2, SIZE[1] / 2];
  // At the middle the pointer turns nothing; the click captures it.
  await page.mouse.move(cx, cy);
  await page.mouse.click(cx, cy);
  await h.waitFor(page, () => document.pointerLockElement === document.getElementById('canvas'), 'the pointer lock');
  await expectState(page, {}, 'pointer captured');

  // 200 to the left and 100 down: the window hears of a move to (cx - 200, cy + 100) and
  // turns by 200 div 10; the next frame measures the cursor against the middle, turns by
  // 200 div 20 and tilts by 100 div 20, and puts the cursor back (a move that turns 0).
  await page.mouse.move(cx - 200, cy + 100);
  const yaw = wrap(f32(wrap(f32(START[2] + tdiv(200, 10))) + tdiv(200, 20)));
  const pitch = tdiv(100, 20);
  const turned = [START[0], START[1], yaw, pitch];
  await expectState(page, {camera: turned}, 'pointer moved left and down');

  // W held for 4 seconds (and 40 frames at least): the steps follow the measured frame
  // rate, 15 units a second, so the eye walks along the heading, left and forward, into
  // the corner at (-18.58, -18.58), 36 units away, and stays there. How far it walked in
  // all is not predicted, so the walking phase (the eye's height, sin(phase)/50) is
  // found: the frame must equal vitrelle-shot in that corner at one phase.
  const started = Date.now();
  const walkFrom = (await h.pageState(page)).frames;
  await page.keyboard.down('KeyW');
  await h.waitFor(page, (n) => window.vitrelle.frames >= n, 'frames while walking', 120000, walkFrom + 40);
  const left = 4000 - (Date.now() - started);
  if (left > 0) await new Promise((r) => setTimeout(r, left));
  await page.keyboard.up('KeyW');
  await h.nextFrames(page, 2);
  const frame = await h.readCanvas(page);
  const corner = (phase) => ({camera: [-18.58, -18.58, yaw, pitch], bob: phase});
  const off = (phase) => {
    const ref = h.reference(DATA, corner(phase), SIZE);
    return h.compare(masked(frame, ref), ref, CHANNEL_TOLERANCE).share;
  };
  // The height is the sine of the phase: a golden-section search over a half turn.
  const phase = h.walkPhase(off);
  const share = off(phase);
  console.log(`  W held: in the corner, eye ${(Math.sin(phase) / 50).toFixed(4)} above the usual height, ` +
              `${(share * 100).toFixed(3)} % off`);
  if (share > PIXEL_SHARE) {
    const ref = h.reference(DATA, corner(phase), SIZE);
    assert.fail(`after W held: the corner at its best walking phase leaves ${(share * 100).toFixed(2)} % of the ` +
                `pixels off${keepFrames('W held', frame, ref)}`);
  }

  // Escape held: the program ends after the frame, with exit code 0, and the page says so.
  await page.keyboard.down('Escape');
  await h.waitFor(page, () => window.vitrelle.state === 'ended', 'the end after Escape', 30000);
  await page.keyboard.up('Escape');
  const ended = await h.pageState(page);
  assert.strictEqual(ended.exitCode, 0);
  assert.strictEqual(ended.errorText, '');
  const view = await page.evaluate(() => ({
    shown: !document.getElementById('ended').hidden, code: document.getElementById('ended-code').textContent,
    locked: document.pointerLockElement !== null}));
  assert.deepStrictEqual(view, {shown: true, code: 'Exit code 0 (a normal end).', locked: false});
  await page.close();
});

test('a missing start model: the error box, then the ended view with exit code 1', async () => {
  const page = await run.browser.newPage();
  await page.setViewport({width: SIZE[0], height: SIZE[1]});
  await page.goto(`${run.served.url}?remove=model/teaport.txt`, {waitUntil: 'load'});
  const text = await h.waitFor(page, () => window.vitrelle && window.vitrelle.dialog, 'the error box');
  assert.match(text, /^Exception \w+ in module \S+ at [0-9A-F]{8}\.\r?\nFile not found\.\r?\n$/);
  const title = await page.$eval('.dialog h2', (e) => e.textContent);
  assert.strictEqual(title, 'Application Error');
  assert.strictEqual((await h.pageState(page)).state, 'running', 'the program ended before the box was closed');
  await page.click('#dialog-ok');
  await h.waitFor(page, () => window.vitrelle.state === 'ended', 'the end after the box', 30000);
  const ended = await h.pageState(page);
  assert.strictEqual(ended.exitCode, 1);
  const view = await page.evaluate(() => ({
    error: document.getElementById('ended-error').textContent, code: document.getElementById('ended-code').textContent,
    restart: !!document.getElementById('restart')}));
  assert.strictEqual(view.error, text);
  assert.deepStrictEqual([view.code, view.restart], ['Exit code 1.', true]);
  await page.close();
});

// Drops files onto the page in one drop, as a file manager's drag does: each {name, bytes}
// (a Buffer) or {name, size} (that many zero bytes, made in the page).
async function dropFiles(page, files) {
  await page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const f of list) {
      let array;
      if (f.data !== undefined) {
        const raw = atob(f.data);
        array = new Uint8Array(raw.length);
        for (let i = 0; i < raw.length; ++i) array[i] = raw.charCodeAt(i);
      } else {
        array = new Uint8Array(f.size);
      }
      transfer.items.add(new File([array], f.name));
    }
    for (const type of ['dragenter', 'dragover', 'drop']) {
      document.body.dispatchEvent(new DragEvent(type, {dataTransfer: transfer, bubbles: true, cancelable: true}));
    }
  }, files.map((f) => (f.bytes ? {name: f.name, data: f.bytes.toString('base64')} : f)));
}

const dropFile = (page, name, bytes) => dropFiles(page, [{name, bytes}]);

// A copy of the data folder whose key-1 model (the start model) is this model text: what
// the page shows once that text is dropped.
function dataShowing(work, modelText) {
  const ref = path.join(work, 'ref');
  fs.rmSync(ref, {recursive: true, force: true});
  for (const part of ['bmp', 'model']) fs.cpSync(path.join(DATA, part), path.join(ref, part), {recursive: true});
  fs.copyFileSync(modelText, path.join(ref, 'model', 'teaport.txt'));
  return ref;
}

// Two frames a few frames apart, and how much they differ.
async function stillness(page) {
  await h.nextFrames(page, 2);
  const a = await h.readCanvas(page);
  await h.nextFrames(page, 10);
  const b = await h.readCanvas(page);
  return h.compare(a, b, CHANNEL_TOLERANCE).share;
}

const NOT_A_MODEL = Buffer.from('this is not a model\n');

// The names of the model buttons marked as the current model.
const currentModels = (page) => page.$$eval('#controls button[aria-current="true"]',
  (list) => list.map((b) => b.getAttribute('aria-label')));

// The name of the focused element ("picture" for the canvas).
const focusName = (page) => page.evaluate(() => {
  const e = document.activeElement;
  return e.id === 'canvas' ? 'picture' : e.getAttribute('aria-label') || e.textContent;
});

// The page's buttons a user sees, in the page's order, by name.
const buttonsShown = (page) => page.$$eval('button', (list) => list.filter((b) => b.getClientRects().length > 0)
  .map((b) => b.getAttribute('aria-label') || b.textContent));

test('Tab and Shift+Tab go round every button and the picture; on the picture the keys stay the program\'s', async () => {
  const page = await openPage();
  // (Once the browser offers to install the page its button stands among the others.)
  await h.waitFor(page, () => window.vitrelle.installOffered, 'the browser\'s offer to install the page');
  const shown = await buttonsShown(page);
  assert.deepStrictEqual(shown.filter((n) => n !== 'Share'), ['Open a model', 'Hologram', 'Help', 'Install', 'Save picture',
                                                              'Turntable', 'Record clip', 'Record']);
  await page.focus('#canvas');
  const forward = [];
  for (let i = 0; i < shown.length; ++i) {
    await page.keyboard.press('Tab');
    forward.push(await focusName(page));
  }
  assert.deepStrictEqual(forward, shown);
  const back = [];
  await page.keyboard.down('Shift');
  for (let i = 0; i < shown.length; ++i) {
    await page.keyboard.press('Tab');
    back.push(await focusName(page));
  }
  await page.keyboard.up('Shift');
  assert.deepStrictEqual(back, [...shown.slice(0, -1).reverse(), 'picture']);

  // The picture has the focus: H and 3 are the program's (no Tab went to it either: the
  // start view but for them).
  await press(page, 'KeyH');
  await press(page, 'Digit3');
  await expectState(page, {model: 3, hologram: true}, 'H and 3 with the focus on the picture');
  // A button has it: Enter works the button, and the program's keys still reach it.
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  assert.strictEqual(await focusName(page), 'Hologram');
  await page.keyboard.press('Enter');
  await press(page, 'Digit5');
  await expectState(page, {model: 5}, 'Enter on Hologram, then 5');
  // A box keeps the focus while it is open.
  await dropFile(page, 'notes.txt', NOT_A_MODEL);
  await h.waitFor(page, () => window.vitrelle.dialog, 'the box');
  await page.keyboard.press('Tab');
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'dialog-ok');
  await page.keyboard.press('Enter');
  await page.close();
});

test('the picture is named; Hologram and Help say whether they are on, as the program has them', async () => {
  const page = await openPage();
  const picture = await page.accessibility.snapshot({root: await page.$('#canvas')});
  assert.deepStrictEqual([picture.role, picture.name], ['application', 'Vitrelle: the room, with the model in the plate']);
  const pressed = () => page.$$eval('#page-bar button[aria-pressed]',
    (list) => Object.fromEntries(list.map((b) => [b.textContent, b.getAttribute('aria-pressed')])));
  const expectPressed = (want, what) => h.waitFor(page, (w) => {
    const got = {};
    document.querySelectorAll('#page-bar button[aria-pressed]').forEach((b) => { got[b.textContent] = b.getAttribute('aria-pressed'); });
    return JSON.stringify(got) === JSON.stringify(w);
  }, what, 10000, want);
  assert.deepStrictEqual(await pressed(), {Hologram: 'false', Help: 'false'});
  // By the buttons, by the keys, and by the program's own rule: a key released while H is
  // held turns the hologram again.
  await page.click('#page-bar button:nth-child(2)');
  await expectPressed({Hologram: 'true', Help: 'false'}, 'Hologram on by its button');
  await page.click('#page-bar button:nth-child(3)');
  await expectState(page, {hologram: true, help: true}, 'Hologram and Help by their buttons');
  await expectPressed({Hologram: 'true', Help: 'true'}, 'both on');
  await press(page, 'F1');
  await expectPressed({Hologram: 'true', Help: 'false'}, 'Help off by F1');
  await page.keyboard.down('KeyH');
  await h.nextFrames(page, 2);
  await press(page, 'KeyW');
  await expectPressed({Hologram: 'false', Help: 'false'}, 'W released while H is held');
  await page.keyboard.up('KeyH');
  await expectPressed({Hologram: 'true', Help: 'false'}, 'H released');
  await page.close();
});

test('"Install" shows where the browser offers to install the page, and asks the browser', async () => {
  const page = await h.openRunningPage(run, {viewport: {width: SIZE[0], height: SIZE[1]}, before: (p) => p.evaluateOnNewDocument(() => {
    window.installAsked = 0;
    const ask = BeforeInstallPromptEvent.prototype.prompt;
    BeforeInstallPromptEvent.prototype.prompt = function() { ++window.installAsked; return ask.call(this); };
  })});
  await h.waitFor(page, () => window.vitrelle.installOffered, 'the browser\'s offer to install the page');
  const install = '#page-bar button:nth-child(4)';
  assert.deepStrictEqual(await page.$eval(install, (b) => [b.textContent, b.hidden]), ['Install', false]);
  await page.click(install);
  await h.waitFor(page, () => window.installAsked === 1, 'the browser asked');
  assert.deepStrictEqual(await page.$eval(install, (b) => b.hidden), true, 'the button stays once the browser was asked');
  await page.close();
});

test('a box takes its keys: Escape that closes it does not end the program; it names the dropped file', async () => {
  const page = await openPage();
  await dropFile(page, 'notes.txt', NOT_A_MODEL);
  const text = await h.waitFor(page, () => window.vitrelle.dialog, 'the box for the file that is no model');
  assert.match(text, /^Unable to show the model notes\.txt: the file is damaged or cut short\.\nInvalid numeric input\.$/);
  await page.keyboard.down('Escape');
  await h.waitFor(page, () => !window.vitrelle.dialog, 'the box to close');
  await h.nextFrames(page, 5);
  await page.keyboard.up('Escape');
  await h.nextFrames(page, 5);
  assert.strictEqual((await h.pageState(page)).state, 'running', 'Escape that closed the box ended the program');
  await expectState(page, {}, 'the start model after the box');
  await page.close();
});

test('keys held when the page loses the keyboard are let go: blur, a hidden page', async () => {
  const page = await openPage();
  // D held turns the view; the page loses focus and D is released elsewhere.
  await page.keyboard.down('KeyD');
  await h.nextFrames(page, 5);
  assert.ok(await stillness(page) > PIXEL_SHARE, 'D held did not turn the view');
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  assert.ok(await stillness(page) <= PIXEL_SHARE, 'the view kept turning after the page lost focus');
  await page.keyboard.up('KeyD');

  // The same when the page is hidden (while hidden it draws nothing).
  await page.keyboard.down('KeyA');
  await h.nextFrames(page, 5);
  const hide = (hidden) => page.evaluate((value) => {
    Object.defineProperty(document, 'hidden', {value, configurable: true});
    Object.defineProperty(document, 'visibilityState', {value: value ? 'hidden' : 'visible', configurable: true});
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await hide(true);
  const before = (await h.pageState(page)).frames;
  await new Promise((r) => setTimeout(r, 700));
  const drawnHidden = (await h.pageState(page)).frames - before;
  assert.ok(drawnHidden <= 1, `a hidden page drew ${drawnHidden} frames in 0.7 s`);
  await hide(false);
  assert.ok(await stillness(page) <= PIXEL_SHARE, 'the view kept turning after the page was hidden');
  await page.keyboard.up('KeyA');

  await page.close();
});

test('after Alt+Tab keys are plain keys again: 2 chooses model 2, W walks, W held through it stops, Escape ends', async () => {
  const page = await openPage();
  // Alt+Tab: the page sees Alt go down, then loses the keyboard; Alt goes up in the other
  // window. Alt is sent through the protocol, so that the page's keyboard does not keep it
  // held for the keys after it.
  const client = await page.createCDPSession();
  const altDown = () => client.send('Input.dispatchKeyEvent',
                                    {type: 'rawKeyDown', key: 'Alt', code: 'AltLeft', windowsVirtualKeyCode: 18, modifiers: 1});
  const away = async () => {
    await h.nextFrames(page, 2);
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await h.nextFrames(page, 2);
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  };
  await altDown();
  await away();
  await press(page, 'Digit2');
  await expectState(page, {model: 2}, 'key 2 after Alt+Tab');

  await page.keyboard.down('KeyW');
  await h.nextFrames(page, 5);
  assert.ok(await stillness(page) > PIXEL_SHARE, 'W held after Alt+Tab did not walk');
  // W held as Alt goes down and the page loses the keyboard: W went down as a plain key and
  // must go up as one.
  await altDown();
  await away();
  assert.ok(await stillness(page) <= PIXEL_SHARE, 'W held through Alt+Tab kept walking');
  await page.keyboard.up('KeyW');
  await client.detach();

  await page.keyboard.down('Escape');
  await h.waitFor(page, () => window.vitrelle.state === 'ended', 'the end after Escape held after Alt+Tab', 30000);
  await page.keyboard.up('Escape');
  assert.strictEqual((await h.pageState(page)).exitCode, 0);
  await page.close();
});

test('a drop puts every file into one folder and hands on its model file; the last drop wins', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vitrelle-web-drops.'));
  try {
    const page = await openPage();
    const teapot = fs.readFileSync(path.join(DATA, 'model', 'teaport.txt'));
    const knot = path.join(DATA, 'model', 'torus_knot.txt');
    // The model with what it refers to, in one drop.
    await dropFiles(page, [{name: 'boat.mtl', bytes: Buffer.from('newmtl hull\n')},
                           {name: 'boat.txt', bytes: fs.readFileSync(knot)},
                           {name: 'hull.png', bytes: Buffer.from('png')}]);
    const drop = await h.waitFor(page, () => window.vitrelle.lastDrop, 'the drop handed on');
    assert.deepStrictEqual(drop.files.slice().sort(), ['boat.mtl', 'boat.txt', 'hull.png']);
    assert.strictEqual(drop.model, `${drop.folder}/boat.txt`);
    await expectState(page, {}, 'the dropped model text', dataShowing(work, knot));
    // Once the model is read, the drop's files leave the tab's memory.
    await h.waitFor(page, (dir) => !FS.analyzePath(dir).exists, 'the drop\'s folder gone', 10000, drop.folder);

    // A folder: its files, in their places, in the drop's folder.
    const folder = path.join(work, 'ship');
    fs.mkdirSync(path.join(folder, 'textures'), {recursive: true});
    fs.copyFileSync(path.join(DATA, 'model', 'box.txt'), path.join(folder, 'ship.txt'));
    fs.writeFileSync(path.join(folder, 'textures', 'deck.png'), 'png');
    await h.dropPaths(page, [folder]);
    const folderDrop = await h.waitFor(page, (n) => window.vitrelle.lastDrop.folder !== n && window.vitrelle.lastDrop,
                                       'the folder handed on', 60000, drop.folder);
    assert.deepStrictEqual(folderDrop.files.slice().sort(), ['ship/ship.txt', 'ship/textures/deck.png']);
    assert.strictEqual(folderDrop.model, `${folderDrop.folder}/ship/ship.txt`);
    await h.waitFor(page, (dir) => !FS.analyzePath(dir).exists, 'the folder drop\'s files gone', 10000,
                    folderDrop.folder);

    // A large drop, then at once a small one: the small one, dropped last, stays.
    await dropFiles(page, [{name: 'big.txt', bytes: teapot}, {name: 'big.bin', size: 48 << 20}]);
    await dropFile(page, 'small.txt', fs.readFileSync(knot));
    await h.waitFor(page, () => window.vitrelle.lastDrop.model.endsWith('/small.txt'), 'both drops handed on');
    await h.nextFrames(page, 10);
    await expectState(page, {}, 'the last drop', dataShowing(work, knot));

    // Two model files in one drop: the box says so, the model stays.
    await dropFiles(page, [{name: 'a.txt', bytes: teapot}, {name: 'b.txt', bytes: teapot}]);
    const text = await h.waitFor(page, () => window.vitrelle.dialog, 'the box for two models');
    assert.match(text, /more than one model file: a\.txt, b\.txt/);
    await page.click('#dialog-ok');
    // A folder that cannot be read: a box, not an uncaught error.
    await h.dropPaths(page, [path.join(work, 'gone')]);
    const gone = await h.waitFor(page, () => window.vitrelle.dialog, 'the box for the unreadable folder');
    assert.match(gone, /could not be read/);
    await page.click('#dialog-ok');
    assert.deepStrictEqual(page.log.filter((l) => l.startsWith('page error')), []);
    await expectState(page, {}, 'the last model after the refused drops', dataShowing(work, knot));
    await page.close();
  } finally {
    fs.rmSync(work, {recursive: true, force: true});
  }
});

test('drops that come while a box is open: the last one is shown, the others\' files go', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vitrelle-web-boxdrops.'));
  try {
    const page = await openPage();
    const knot = path.join(DATA, 'model', 'torus_knot.txt');
    await dropFile(page, 'notes.txt', NOT_A_MODEL);
    await h.waitFor(page, () => window.vitrelle.dialog, 'the box for the file that is no model');
    // Two drops while the box holds the program: the second replaces the first, waiting.
    await dropFile(page, 'first.txt', fs.readFileSync(path.join(DATA, 'model', 'teaport.txt')));
    await h.waitFor(page, () => window.vitrelle.lastDrop.model.endsWith('/first.txt'), 'the first drop handed on');
    await dropFile(page, 'second.txt', fs.readFileSync(knot));
    await h.waitFor(page, () => window.vitrelle.lastDrop.model.endsWith('/second.txt'), 'the second drop handed on');
    await page.click('#dialog-ok');
    await expectState(page, {}, 'the last drop after the box', dataShowing(work, knot));
    const left = await h.waitFor(page, () => {
      const names = FS.readdir('/dropped').filter((n) => n !== '.' && n !== '..');
      return names.length === 0 ? [] : null;
    }, 'every drop\'s files gone', 10000).catch(() => page.evaluate(() => FS.readdir('/dropped')));
    assert.deepStrictEqual(left, [], 'a replaced drop\'s files stay in the page\'s memory');
    assert.strictEqual((await h.pageState(page)).dialog, null);
    await page.close();
  } finally {
    fs.rmSync(work, {recursive: true, force: true});
  }
});

test('a file dropped while the page loads leaves the page where it is', async () => {
  let release;
  const held = new Promise((r) => { release = r; });
  const slow = await h.serve(h.PAGE, {hold: (name) => (name === 'vitrelle.data' ? held : null)});
  const page = await run.browser.newPage();
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push(`page error: ${e.message}`));
  try {
    // In front, so that the page is not hidden (a hidden page draws nothing).
    await page.bringToFront();
    await page.setViewport({width: SIZE[0], height: SIZE[1]});
    await page.goto(slow.url, {waitUntil: 'domcontentloaded'});
    // Added after the page's own listener, so it sees whether the page took the drop.
    await page.evaluate(() => {
      window.stillHere = true;
      window.addEventListener('drop', (e) => { window.dropTaken = e.defaultPrevented; });
    });
    // The loading line while the data is held back: megabytes and percent.
    const loading = await h.waitFor(page, () => {
      const text = document.getElementById('loading-text').textContent;
      return / MB \(\d+ %\)$/.test(text) && text;
    }, 'the loading line');
    assert.match(loading, /^Loading the program and its room: \d+\.\d of \d+\.\d MB \(\d+ %\)$/);
    await h.dropPaths(page, [path.join(DATA, 'model', 'box.txt')]);
    await h.waitFor(page, () => window.dropTaken !== undefined, 'the drop to reach the page');
    assert.strictEqual(await page.evaluate(() => window.dropTaken), true, 'the browser was left the drop');
    await new Promise((r) => setTimeout(r, 500));
    release();
    await h.waitFor(page, () => window.vitrelle && window.vitrelle.state === 'running', 'the program to start');
    assert.strictEqual(await page.evaluate(() => window.stillHere), true);
    assert.strictEqual(page.url(), slow.url);
    const opened = (await run.browser.pages()).map((p) => p.url()).filter((u) => u.startsWith('file:'));
    assert.deepStrictEqual(opened, [], 'the browser opened the dropped file itself');
    try {
      await h.nextFrames(page, 3, 20000);
    } catch (e) {
      const state = await page.evaluate(() => ({...window.vitrelle, hidden: document.hidden}));
      assert.fail(`${e.message}: ${JSON.stringify(state)}\n${log.join('\n')}`);
    }
  } finally {
    release();
    await page.close();
    slow.server.close();
  }
});

test('data that cannot load ends the page with the reason: missing, or opened from disk', async () => {
  const reason = 'the data could not be loaded: serve this folder over http';
  const missing = await h.serve(h.PAGE, {missing: ['vitrelle.data']});
  for (const url of [missing.url, `file://${path.join(h.PAGE, 'index.html')}`]) {
    const page = await run.browser.newPage();
    await page.goto(url, {waitUntil: 'load'});
    await h.waitFor(page, () => window.vitrelle.state === 'ended', `the end of ${url}`, 30000);
    const view = await page.evaluate(() => ({
      error: document.getElementById('ended-error').textContent, shown: !document.getElementById('ended').hidden,
      loading: !document.getElementById('loading').hidden}));
    assert.deepStrictEqual(view, {error: reason, shown: true, loading: false}, url);
    await page.close();
  }
  missing.server.close();
});

test('a connection lost during the first load says so, and "Try again" loads the page', async () => {
  // The first package's answer breaks off halfway, as a network that goes away does; once
  // the user tries again it comes whole.
  let cut = true;
  const flaky = await h.serve(h.PAGE, {answer: (name, req, res) => {
    if (name !== 'vitrelle.data' || !cut) return false;
    const bytes = fs.readFileSync(path.join(h.PAGE, name));
    res.writeHead(200, {'Content-Type': 'application/octet-stream', 'Content-Length': String(bytes.length)});
    res.write(bytes.subarray(0, bytes.length >> 1), () => res.socket.destroy());
    return true;
  }});
  const page = await run.browser.newPage();
  try {
    await page.goto(flaky.url, {waitUntil: 'load'});
    await h.waitFor(page, () => window.vitrelle.state === 'ended', 'the end of the broken load', 30000);
    const view = await page.evaluate(() => ({
      error: document.getElementById('ended-error').textContent, button: document.getElementById('restart').textContent,
      focused: document.activeElement.id, code: document.getElementById('ended-code').textContent}));
    assert.deepStrictEqual(view, {
      error: 'The connection was lost while the page was loading. Check the network, then try again.',
      button: 'Try again', focused: 'restart', code: 'The program did not start.'});
    cut = false;
    await Promise.all([page.waitForNavigation({waitUntil: 'load'}), page.keyboard.press('Enter')]);
    await h.waitFor(page, () => window.vitrelle && window.vitrelle.state === 'running', 'the program after Try again');
  } finally {
    await page.close();
    flaky.server.close();
  }
});

test('the ended view: fits 320 px, no old error for a normal end, "Start again" by keyboard', async () => {
  const page = await openPage();
  await page.setViewport({width: 320, height: 480});
  await dropFile(page, 'notes.txt', NOT_A_MODEL);
  await h.waitFor(page, () => window.vitrelle.dialog, 'the box');
  const dialogBox = await page.$eval('.dialog', (e) => { const r = e.getBoundingClientRect(); return [r.left, r.right]; });
  assert.ok(dialogBox[0] >= 0 && dialogBox[1] <= 320, `the box runs off the page: ${dialogBox}`);
  await page.click('#dialog-ok');
  await page.keyboard.down('Escape');
  await h.waitFor(page, () => window.vitrelle.state === 'ended', 'the end after Escape', 30000);
  await page.keyboard.up('Escape');
  const view = await page.evaluate(() => {
    const r = document.getElementById('ended').getBoundingClientRect();
    return {left: r.left, right: r.right, errorShown: !document.getElementById('ended-error').hidden,
            code: document.getElementById('ended-code').textContent};
  });
  assert.ok(view.left >= 0 && view.right <= 320, `the panel runs off the page: ${view.left}..${view.right}`);
  assert.deepStrictEqual([view.errorShown, view.code], [false, 'Exit code 0 (a normal end).']);
  // Tab reaches the button, Enter presses it: the page starts again.
  await page.evaluate(() => document.getElementById('canvas').focus());
  await page.keyboard.press('Tab');
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'restart');
  await Promise.all([page.waitForNavigation({waitUntil: 'load'}), page.keyboard.press('Enter')]);
  await h.waitFor(page, () => window.vitrelle && window.vitrelle.state === 'running', 'the program again');
  await page.close();
});

test('a lost WebGL context ends the run with the reason', async () => {
  const page = await openPage();
  await page.evaluate(() => document.getElementById('canvas').getContext('webgl').getExtension('WEBGL_lose_context')
    .loseContext());
  await h.waitFor(page, () => window.vitrelle.state === 'ended', 'the end after the context was lost', 30000);
  const view = await page.evaluate(() => ({
    error: document.getElementById('ended-error').textContent, code: window.vitrelle.exitCode}));
  assert.match(view.error, /WebGL context was lost/);
  assert.strictEqual(view.code, 1);
  await page.close();
});

// The corpus's GLB and the data that shows its import in the plate (harness.js).
const glbReference = (work) => h.glbReference(work, DATA);

test('a GLB dropped onto the page shows in the plate; a broken one leaves the model and says why', async (t) => {
  if (!fs.existsSync(path.join(h.PAGE, 'vitrelle-model-worker.js'))) {
    t.skip('the page has no model tool');
    return;
  }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vitrelle-web-drop.'));
  try {
    const {glb, ref} = glbReference(work);

    const page = await openPage();
    await dropFile(page, 'my model.glb', fs.readFileSync(glb));
    await expectState(page, {}, 'the dropped GLB', ref);
    // No digit's model is the current one now (the buttons say so).
    assert.deepStrictEqual(await currentModels(page), []);

    // A file no reader takes: the box names it and the reason, and the model stays.
    await dropFile(page, 'broken.glb', Buffer.from('glTF\x02\x00\x00\x00 not really', 'latin1'));
    const text = await h.waitFor(page, () => window.vitrelle.dialog, 'the box for the broken file');
    assert.match(text, /^Unable to show the model \S*broken\.glb: the file is damaged or cut short\.\nNo reader of \.glb files takes it/);
    assert.strictEqual(await page.$eval('.dialog h2', (e) => e.textContent), 'Vitrelle');
    await page.click('#dialog-ok');
    await expectState(page, {}, 'the dropped GLB after the broken one', ref);

    assert.deepStrictEqual(await currentModels(page), [], 'a broken drop changed the current model');

    // Every digit key loads its own model afterwards, key 1 too.
    await press(page, 'Digit1');
    await expectState(page, {}, 'key 1: the teapot again');
    assert.deepStrictEqual(await currentModels(page), ['Teapot']);
    await page.close();
  } finally {
    fs.rmSync(work, {recursive: true, force: true});
  }
});

// A dropped file whose import takes a while (the tool's reader held back by its test
// setting): the HUD's import line (yellow, x 400, baseline H - 25) shows while frames keep
// coming; then the model shows, the line goes and so do the drop's files.
function importLinePixels(frame) {
  let n = 0;
  for (let y = 14; y < 29; ++y) {
    for (let x = 400; x < frame.width; ++x) {
      const i = (y * frame.width + x) * 4;
      if (frame.data[i] >= 200 && frame.data[i + 1] >= 200 && frame.data[i + 2] <= 60) ++n;
    }
  }
  return n;
}

test('a slow import shows its progress while the frames keep coming, then its model', async (t) => {
  if (!fs.existsSync(path.join(h.PAGE, 'vitrelle-model-worker.js'))) {
    t.skip('the page has no model tool');
    return;
  }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vitrelle-web-slow.'));
  try {
    const {glb, ref} = glbReference(work);

    const page = await openPage();
    await page.evaluate(() => { window.Module.vitrelleToolEnv = {VITRELLE_MODEL_TEST_DELAY_MS: '20000'}; });
    await dropFile(page, 'slow model.glb', fs.readFileSync(glb));
    let frame;
    for (const deadline = Date.now() + 5000; ;) {
      frame = await h.readCanvas(page);
      if (importLinePixels(frame) >= 60 || Date.now() > deadline) break;
    }
    assert.ok(importLinePixels(frame) >= 60, `no import line on the HUD (${importLinePixels(frame)} pixels)`);
    // The worker's time is the tool's own: 60 s and 1 s a MB of the file (under 1 MB here),
    // and 10 s for loading the tool and writing.
    assert.deepStrictEqual(await page.evaluate(() => Object.values(window.Module.vitrelleJobs.all).map((j) => j.limit)),
                           [71000]);
    // The start model stays and the frames keep coming while the tool reads: four more
    // frames come while its line is still shown (the tool is held 20 s). A frozen loop
    // draws none; how many a second a busy machine draws does not matter here (the
    // software renderer shares two cores with the tool's worker and other tests).
    await h.nextFrames(page, 4, 8000);
    assert.ok(importLinePixels(await h.readCanvas(page)) >= 60, 'the import ended before the checks made during it');
    await expectState(page, {}, 'the start model during the import');

    await h.waitFor(page, () => { const s = window.vitrelle; return s && !s.dialog; }, 'no box');
    let gone = false;
    for (const deadline = Date.now() + 60000; !gone && Date.now() < deadline;) {
      gone = importLinePixels(await h.readCanvas(page)) === 0;
    }
    assert.ok(gone, 'the import line stays after the import');
    await expectState(page, {}, 'the slow GLB after its import', ref);
    const left = await page.evaluate(() => {
      try {
        return window.Module.FS.readdir('/dropped').filter((n) => n !== '.' && n !== '..');
      } catch (e) {
        return [];
      }
    });
    assert.deepStrictEqual(left, [], 'the drop\'s files stay in the page\'s memory');

    // A digit key during an import: the import ends there (its worker, its files) and the
    // key's model stays.
    await dropFile(page, 'slow model.glb', fs.readFileSync(glb));
    await h.waitFor(page, () => Object.keys(window.Module.vitrelleJobs.all).length === 1, 'the second import');
    await page.keyboard.down('Digit2');
    await h.nextFrames(page, 2);
    await page.keyboard.up('Digit2');
    await h.waitFor(page, () => Object.keys(window.Module.vitrelleJobs.all).length === 0 &&
                                FS.readdir('/dropped').length === 2, 'the import and its files gone after key 2', 5000);
    await expectState(page, {model: 2}, 'key 2\'s model after the cancelled import');
    await page.close();
  } finally {
    fs.rmSync(work, {recursive: true, force: true});
  }
});
