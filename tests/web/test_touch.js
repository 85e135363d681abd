// The page on a touch screen, in headless Chromium emulating a phone (390 x 844 CSS pixels,
// device pixel ratio 3, touch, a phone's user agent) and a tablet (1024 x 768, touch), with
// fingers put down through the DevTools protocol. A finger dragged on the picture turns the
// view as the captured mouse's move of the same length does; the stick held walks as W
// does, with another finger looking at the same time; each button sends what its key
// sends; "Open a model" hands the chosen files on as a drop does. Frames are held against
// vitrelle-shot at the state the rules give.
//
// Whole frames are compared (the frame-rate figure aside), the reference drawn for the
// page's configured window (1024 x 768) on a canvas of the page's size, so that the HUD is
// laid out as the page lays it out on a phone.
//
// Environment as for test_page.js. Exit 77 when Chromium or the page is missing.
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const test = require('node:test');
const h = require('./harness');

const PHONE = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
const PHONE_WIDE = {...PHONE, width: 844, height: 390, isLandscape: true};
const TABLET = {width: 1024, height: 768, deviceScaleFactor: 1, isMobile: true, hasTouch: true};
const PHONE_AGENT = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) ' +
  'Chrome/120.0.0.0 Mobile Safari/537.36';
const WINDOW = [1024, 768];  // the page's config.ini
const DATA = path.join(h.BUILD, 'run');
const START = h.START_CAMERA;
const NAMES = ['Hologram', 'Help', 'Full screen', 'Open a model', 'Save picture', 'Turntable', 'Record clip', 'Record',
               ...[1, 2, 3, 4, 5, 6, 7, 8, 9, 0].map((n) => `Model ${n}`)];

const run = h.browserTests(test);

// The page on a device, loaded and drawing; page.touch(type, points) puts fingers down
// and moves them (points: [{x, y, id}], every finger down) or lifts them (the fingers
// lifted; none: all of them).
async function openPage(device) {
  const agent = device === PHONE || device === PHONE_WIDE ? PHONE_AGENT : undefined;
  const page = await h.openRunningPage(run, {viewport: device, agent});
  const client = await page.createCDPSession();
  page.touch = (type, points) => client.send('Input.dispatchTouchEvent', {
    type, touchPoints: points.map((p) => ({x: p.x, y: p.y, id: p.id, radiusX: 4, radiusY: 4, force: 1}))});
  return page;
}

// Lifts every finger.
const liftAll = (page) => page.touch('touchEnd', []);

// A finger's tap on the middle of the element (a CSS selector).
async function tap(page, selector) {
  const [x, y] = await page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  });
  await page.touch('touchStart', [{x, y, id: 7}]);
  await page.touch('touchEnd', []);
}

// The index-th button of the controls, as a selector of its own.
function buttonSelector(index) {
  return `#controls button[data-test-index="${index}"]`;
}

// How far the frame is from vitrelle-shot at the state, at the canvas's own size.
const offFrom = (frame, state, data = DATA) => h.offFrom(frame, {...state, window: WINDOW}, {data});

// The next frames show the state, at the canvas's own size.
const expectState = (page, state, label, data = DATA) =>
  h.expectFrame(page, {...state, window: WINDOW}, `touch ${label}`, {data});

// The mouse rule for one move of the cursor by (dx, dy) from the window's middle: the
// move's message turns by dx div 10, the next frame turns by dx div 20 and tilts by dy div
// 20 and puts the cursor back.
function looked(dx, dy) {
  const {f32, tdiv, wrapHeading: wrap} = h;
  return [START[0], START[1], wrap(f32(wrap(f32(START[2] - tdiv(dx, 10))) - tdiv(dx, 20))), tdiv(dy, 20)];
}

// A finger's drag by (dx, dy) in all, however fast: its travel reaches the cursor in whole
// 20-pixel steps (the rest waits for the next), so it turns as one mouse move of those
// steps does.
const steps = (d) => h.tdiv(d, 20) * 20;
const dragged = (dx, dy) => looked(steps(dx), steps(dy));

// The middle of the stick and its radius.
const stickPlace = (page) => page.$eval('#stick', (e) => {
  const r = e.getBoundingClientRect();
  return {x: r.left + r.width / 2, y: r.top + r.height / 2, radius: r.width / 2};
});

// Rectangles of every control shown (the stick and each button), in CSS pixels.
const controlBoxes = (page) => page.evaluate(() => {
  const all = [document.getElementById('stick'), ...document.querySelectorAll('#controls button')];
  return all.filter((e) => e.getClientRects().length > 0).map((e) => {
    const r = e.getBoundingClientRect();
    return {name: e.id === 'stick' ? 'stick' : e.getAttribute('aria-label') || e.textContent,
            left: r.left, top: r.top, right: r.right, bottom: r.bottom};
  });
});

function checkLayout(boxes, width, height, label) {
  assert.ok(boxes.some((b) => b.name === 'stick'), `${label}: no stick`);
  for (const b of boxes) {
    assert.ok(b.left >= 0 && b.top >= 0 && b.right <= width && b.bottom <= height,
              `${label}: ${b.name} runs off the ${width} x ${height} page: ${JSON.stringify(b)}`);
  }
  for (let i = 0; i < boxes.length; ++i) {
    for (let j = i + 1; j < boxes.length; ++j) {
      const [a, b] = [boxes[i], boxes[j]];
      const overlap = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      assert.ok(!overlap, `${label}: ${a.name} and ${b.name} overlap`);
    }
  }
}

test('on a phone, a finger dragged on the picture turns the view as the same mouse move does', async () => {
  const page = await openPage(PHONE);
  await expectState(page, {}, 'phone start');
  // 150 to the left and 100 down, in one move; the drag stays inside the window, as the
  // captured mouse's move of test_page.js does.
  await page.touch('touchStart', [{x: 250, y: 300, id: 1}]);
  await page.touch('touchMove', [{x: 100, y: 400, id: 1}]);
  await page.touch('touchEnd', []);
  await expectState(page, {camera: dragged(-150, 100)}, 'phone drag');
  const after = await page.evaluate(() => ({
    locked: document.pointerLockElement !== null, hint: document.getElementById('hint').hidden}));
  assert.deepStrictEqual(after, {locked: false, hint: true});
  // Lifted, the finger turns nothing more; a tap on the picture turns nothing.
  await tap(page, '#canvas');
  await expectState(page, {camera: dragged(-150, 100)}, 'phone drag, then a tap');
  assert.deepStrictEqual(page.log.filter((l) => l.startsWith('page error')), []);
  await page.close();
});

test('on a phone, the stick held walks as W held does, while a second finger looks', async () => {
  const page = await openPage(PHONE);
  const stick = await stickPlace(page);
  // The first finger turns the view and stays down; the second pushes the stick's knob up.
  const look = {x: 250, y: 300, id: 1};
  await page.touch('touchStart', [look]);
  look.x -= 150;
  look.y += 100;
  await page.touch('touchMove', [look]);
  const started = Date.now();
  const walkFrom = (await h.pageState(page)).frames;
  const push = {x: stick.x, y: stick.y - stick.radius * 0.8, id: 2};
  await page.touch('touchStart', [look, push]);
  assert.deepStrictEqual(await page.evaluate(() => window.vitrelle.stickKeys),
                         {KeyW: true, KeyS: false, KeyA: false, KeyD: false});
  // Held for 5 seconds (and 50 frames at least): along the heading, into the corner at
  // (-18.58, -18.58), about 46 units away at 15 units a second, where the walk stops.
  await h.waitFor(page, (n) => window.vitrelle.frames >= n, 'frames while walking', 120000, walkFrom + 50);
  const left = 5000 - (Date.now() - started);
  if (left > 0) await new Promise((r) => setTimeout(r, left));
  // The stick's finger lifts first (the look finger stays), then the other.
  await page.touch('touchEnd', [push]);
  assert.deepStrictEqual(await page.evaluate(() => window.vitrelle.stickKeys),
                         {KeyW: false, KeyS: false, KeyA: false, KeyD: false});
  await liftAll(page);
  await h.nextFrames(page, 2);
  const frame = await h.readCanvas(page);
  const [, , yaw, pitch] = dragged(-150, 100);
  const off = (phase) => offFrom(frame, {camera: [-18.58, -18.58, yaw, pitch], bob: phase}).got.share;
  // How far it walked is not predicted, so the walking phase (the eye's height) is found.
  const phase = h.walkPhase(off);
  const {ref, got} = offFrom(frame, {camera: [-18.58, -18.58, yaw, pitch], bob: phase});
  console.log(`  stick held: in the corner, eye ${(Math.sin(phase) / 50).toFixed(4)} above the usual height, ` +
              `${(got.share * 100).toFixed(3)} % off`);
  if (got.share > h.PIXEL_SHARE) {
    assert.fail(`after the stick held: the corner at its best walking phase leaves ${(got.share * 100).toFixed(2)} % ` +
                `of the pixels off${h.keepFrames('touch stick held', frame, ref)}`);
  }
  // Let go, it walks no more.
  await expectState(page, {camera: [-18.58, -18.58, yaw, pitch], bob: phase}, 'after the stick');
  await page.close();
});

test('the controls fit the phone upright and on its side, and the picture follows the turn', async () => {
  const page = await openPage(PHONE);
  assert.strictEqual(await page.evaluate(() => document.getElementById('controls').hidden), false,
                     'no controls on a touch screen');
  checkLayout(await controlBoxes(page), PHONE.width, PHONE.height, 'upright');
  await page.setViewport(PHONE_WIDE);
  await h.waitFor(page, () => document.getElementById('canvas').width > document.getElementById('canvas').height,
                  'the canvas on its side');
  checkLayout(await controlBoxes(page), PHONE_WIDE.width, PHONE_WIDE.height, 'on its side');
  await expectState(page, {}, 'phone on its side');
  await page.setViewport({...PHONE, width: 320, height: 480});
  checkLayout(await controlBoxes(page), 320, 480, '320 x 480');
  await page.close();
});

test('the stick: each way of its knob holds its keys, the middle none, a lift lets go', async () => {
  const page = await openPage(PHONE);
  const stick = await stickPlace(page);
  const held = () => page.evaluate(() => Object.keys(window.vitrelle.stickKeys).filter((k) => window.vitrelle.stickKeys[k]));
  // Where the finger is, as a share of the radius from the middle, and the keys held.
  const ways = [[[0, -0.8], ['KeyW']], [[0, 0.8], ['KeyS']], [[-0.8, 0], ['KeyA']], [[0.8, 0], ['KeyD']],
                [[0.6, -0.6], ['KeyW', 'KeyD']], [[-0.6, 0.6], ['KeyS', 'KeyA']], [[0.1, -0.1], []],
                [[0, -3], ['KeyW']]];
  const at = ([x, y]) => ({x: stick.x + x * stick.radius, y: stick.y + y * stick.radius, id: 3});
  await page.touch('touchStart', [at([0, 0])]);
  assert.deepStrictEqual(await held(), []);
  for (const [place, keys] of ways) {
    await page.touch('touchMove', [at(place)]);
    assert.deepStrictEqual(await held(), keys, `the knob at ${place}`);
  }
  await liftAll(page);
  assert.deepStrictEqual(await held(), []);
  await page.close();
});

test('on a desktop without a touch screen the controls stay hidden and Tab stays the program\'s', async () => {
  const page = await openPage({width: 1024, height: 768});
  const seen = await page.evaluate(() => ({
    controls: document.getElementById('controls').hidden, stick: document.getElementById('stick').hidden,
    tab: window.vitrelle.pageKey({key: 'Tab', target: document.getElementById('canvas')})}));
  assert.deepStrictEqual(seen, {controls: true, stick: true, tab: false});
  await page.close();
});

test('on a tablet, each button is named, reached by keyboard, and sends what its key sends', async () => {
  const page = await openPage(TABLET);
  // Named buttons, in this order; each gets a selector of its own.
  const names = await page.$$eval('#controls button', (list) => list.filter((b) => !b.hidden).map((b, i) => {
    b.dataset.testIndex = String(i);
    return b.getAttribute('aria-label') || b.textContent;
  }));
  assert.deepStrictEqual(names, NAMES);
  checkLayout(await controlBoxes(page), TABLET.width, TABLET.height, 'tablet');
  const press = async (name) => {
    await tap(page, buttonSelector(NAMES.indexOf(name)));
    await h.nextFrames(page, 2);
  };
  await press('Hologram');
  await expectState(page, {hologram: true}, 'Hologram');
  await press('Hologram');
  await press('Help');
  await expectState(page, {help: true}, 'Help');
  await press('Help');
  await press('Model 5');
  await expectState(page, {model: 5}, 'Model 5');

  // By keyboard: Tab from the picture reaches the first button, Enter presses it; a key
  // that works no button is still the program's (H turns the hologram off again).
  await page.evaluate(() => document.getElementById('canvas').focus());
  await page.keyboard.press('Tab');
  assert.strictEqual(await page.evaluate(() => document.activeElement.textContent), 'Hologram');
  await page.keyboard.press('Enter');
  await expectState(page, {model: 5, hologram: true}, 'Hologram by Enter');
  await page.keyboard.down('KeyH');
  await h.nextFrames(page, 2);
  await page.keyboard.up('KeyH');
  await expectState(page, {model: 5}, 'H with the focus on a button');
  await page.keyboard.press('Tab');
  await page.keyboard.press(' ');
  await expectState(page, {model: 5, help: true}, 'Help by Space');

  // Full screen: the page takes the screen, and gives it back; the button says which.
  const full = (on) => h.waitFor(page, (want) => (document.fullscreenElement !== null) === want &&
    document.querySelector('#controls button[data-test-index="2"]').getAttribute('aria-pressed') === String(want),
  `full screen ${on ? 'taken' : 'given back'}, and the button saying so`, 10000, on);
  await press('Full screen');
  await full(true);
  await press('Full screen');
  await full(false);
  assert.deepStrictEqual(page.log.filter((l) => l.startsWith('page error')), []);
  await page.close();
});

test('"Open a model" takes a GLB through the file chooser and shows it in the plate', async (t) => {
  if (!fs.existsSync(path.join(h.PAGE, 'vitrelle-model-worker.js'))) {
    t.skip('the page has no model tool');
    return;
  }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vitrelle-web-choose.'));
  try {
    const {glb, ref} = h.glbReference(work, DATA);
    const page = await openPage(TABLET);
    const accept = await page.$eval('#model-file', (e) => e.accept.split(','));
    for (const format of ['.glb', '.gltf', '.bin', '.obj', '.mtl', '.stl', '.ply', '.fbx', '.dae', '.3ds', '.txt']) {
      assert.ok(accept.includes(format), `the chooser does not offer ${format} files`);
    }
    const index = await page.$$eval('#controls button', (list) => list.findIndex((b) => b.textContent === 'Open a model'));
    await page.$$eval('#controls button', (list) => list.forEach((b, i) => { b.dataset.testIndex = String(i); }));
    const [chooser] = await Promise.all([page.waitForFileChooser({timeout: 10000}), tap(page, buttonSelector(index))]);
    assert.ok(chooser.isMultiple(), 'the chooser takes one file only (a model may come with others)');
    await chooser.accept([glb]);
    const drop = await h.waitFor(page, () => window.vitrelle.lastDrop, 'the chosen file handed on');
    assert.deepStrictEqual(drop.files, ['pyramid_twice.glb']);
    await expectState(page, {}, 'the chosen GLB', ref);
    await page.close();
  } finally {
    fs.rmSync(work, {recursive: true, force: true});
  }
});

test('a slow drag, a flick and two fingers dragged together turn the view alike: by the length', async () => {
  // 290 px to the left and 130 down: in 2-pixel moves, a frame apart; in one move; and
  // with two fingers side by side, in 10-pixel moves.
  const [dx, dy] = [-290, 130];
  const ways = {
    slow: async (page) => {
      const f = {x: 600, y: 200, id: 1};
      await page.touch('touchStart', [f]);
      for (let i = 1, n = Math.abs(dx) / 2; i <= n; ++i) {
        f.x = 600 + (dx * i) / n;
        f.y = 200 + (dy * i) / n;
        await page.touch('touchMove', [f]);
        await h.nextFrames(page, 1);
      }
    },
    flick: async (page) => {
      await page.touch('touchStart', [{x: 600, y: 200, id: 1}]);
      await page.touch('touchMove', [{x: 600 + dx, y: 200 + dy, id: 1}]);
    },
    'two fingers': async (page) => {
      const a = {x: 600, y: 200, id: 1};
      const b = {x: 650, y: 250, id: 2};
      await page.touch('touchStart', [a, b]);
      for (let i = 1; i <= 29; ++i) {
        a.x = 600 + (dx * i) / 29;
        a.y = 200 + (dy * i) / 29;
        b.x = a.x + 50;
        b.y = a.y + 50;
        await page.touch('touchMove', [a, b]);
      }
    },
  };
  for (const [label, drag] of Object.entries(ways)) {
    const page = await openPage(TABLET);
    await drag(page);
    await liftAll(page);
    await expectState(page, {camera: dragged(dx, dy)}, `${label} drag`);
    await page.close();
  }
});

test('a second finger\'s tap works a button or a dialog\'s OK; the stick held through a dialog walks again', async () => {
  const page = await openPage(PHONE);
  const stick = await stickPlace(page);
  const held = () => page.evaluate(() => Object.keys(window.vitrelle.stickKeys).filter((k) => window.vitrelle.stickKeys[k]));
  const knob = () => page.$eval('#stick .knob', (e) => e.style.transform);
  // A finger on the stick's middle (no key) and one on the picture (still): taps on
  // Hologram and Model 5.
  const middle = {x: stick.x, y: stick.y, id: 2};
  const look = {x: 200, y: 300, id: 3};
  await page.touch('touchStart', [middle, look]);
  const tapWith = async (fingers, selector) => {
    const [x, y] = await page.$eval(selector, (e) => {
      const r = e.getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];
    });
    const finger = {x, y, id: 7};
    await page.touch('touchStart', [...fingers, finger]);
    await page.touch('touchEnd', [finger]);
  };
  await tapWith([middle, look], '#controls button[aria-label="Model 5"]');
  await tapWith([middle, look], '#controls button:first-child');
  await expectState(page, {model: 5, hologram: true}, 'taps with two fingers down');
  await page.touch('touchEnd', [look]);

  // The stick pushed up walks; a dialog opens (chosen files with no model among them):
  // the program lets W go, and the knob shows it.
  const push = {x: stick.x, y: stick.y - stick.radius * 0.8, id: 2};
  await page.touch('touchMove', [push]);
  assert.deepStrictEqual(await held(), ['KeyW']);
  await page.evaluate(() => { window.vitrelle.handFiles(Promise.resolve([{path: 'hull.png', bytes: new Uint8Array(1)}])); });
  await h.waitFor(page, () => window.vitrelle.dialog, 'the dialog');
  assert.deepStrictEqual([await held(), await knob()], [[], '']);
  // Closed by a second finger's tap, the stick's finger still down: it walks again.
  await tapWith([push], '#dialog-ok');
  await h.waitFor(page, () => window.vitrelle.dialog === null, 'the dialog closed', 10000);
  assert.deepStrictEqual(await held(), ['KeyW']);
  assert.notStrictEqual(await knob(), '');
  await h.nextFrames(page, 2);
  const before = await h.readCanvas(page);
  await h.nextFrames(page, 10);
  const after = await h.readCanvas(page);
  assert.ok(h.compare(before, after, h.CHANNEL_TOLERANCE).share > 0.05, 'the view stands still: no walking');
  await liftAll(page);
  assert.deepStrictEqual(await held(), []);
  assert.deepStrictEqual(page.log.filter((l) => l.startsWith('page error')), []);
  await page.close();
});

test('a pinch or a double tap on the buttons, the stick, the picture or a dialog leaves the page at scale 1', async () => {
  const page = await openPage(PHONE);
  const scale = () => page.evaluate(() => window.visualViewport.scale);
  const centre = (selector) => page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  });
  const pinch = async ([x, y]) => {
    const a = {x: x - 10, y, id: 1};
    const b = {x: x + 10, y, id: 2};
    await page.touch('touchStart', [a, b]);
    for (let i = 0; i < 12; ++i) {
      a.x -= 8;
      b.x += 8;
      await page.touch('touchMove', [a, b]);
    }
    await liftAll(page);
  };
  const doubleTap = async ([x, y]) => {
    for (let i = 0; i < 2; ++i) {
      await page.touch('touchStart', [{x, y, id: 4}]);
      await page.touch('touchEnd', []);
    }
  };
  await page.evaluate(() => { window.vitrelle.showDialog('Vitrelle', 'A line.\n'.repeat(80), false); });
  await h.waitFor(page, () => window.vitrelle.dialog, 'the dialog');
  await pinch(await centre('.dialog'));
  await doubleTap(await centre('.dialog pre'));
  assert.strictEqual(await scale(), 1, 'a pinch on a dialog zoomed the page');
  await page.click('#dialog-ok');
  for (const selector of ['#controls .models', '#controls .actions', '#stick', '#canvas']) {
    await pinch(await centre(selector));
    await doubleTap(await centre(selector));
    await h.nextFrames(page, 2);
    assert.strictEqual(await scale(), 1, `a pinch on ${selector} zoomed the page`);
  }
  // The page takes no gesture of the browser's anywhere (no pull to refresh either).
  const styles = await page.evaluate(() => ['html', 'body', '#controls', '.models button'].map((s) => {
    const style = getComputedStyle(document.querySelector(s));
    return [s, style.touchAction, s === 'html' || s === 'body' ? style.overscrollBehaviorY : 'none'];
  }));
  for (const [selector, action, overscroll] of styles) {
    assert.deepStrictEqual([action, overscroll], ['none', 'none'], selector);
  }
  await page.close();
});

// Where the plate (and the model on its stand) lies in the start view at a canvas of this
// size: the box of the pixels where vitrelle-shot's start view with the hologram differs
// from the one without (the plate writes its depth over the dimmed room; outside it the
// room is drawn at full brightness alike). The HUD's rows at the top, whose help line
// names the mode, are left out.
function plateBox(width, height) {
  const holo = h.reference(DATA, {hologram: true, window: WINDOW}, [width, height]);
  const plain = h.reference(DATA, {window: WINDOW}, [width, height]);
  const box = {left: width, top: height, right: 0, bottom: 0};
  for (let y = Math.ceil(height * 0.15); y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const i = (y * width + x) * 4;
      const d = Math.max(Math.abs(holo.data[i] - plain.data[i]), Math.abs(holo.data[i + 1] - plain.data[i + 1]),
                         Math.abs(holo.data[i + 2] - plain.data[i + 2]));
      if (d <= 24) continue;
      box.left = Math.min(box.left, x);
      box.top = Math.min(box.top, y);
      box.right = Math.max(box.right, x + 1);
      box.bottom = Math.max(box.bottom, y + 1);
    }
  }
  return box;
}

const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

test('on a phone upright, on its side and the smallest, the plate is wholly seen; the lines cover nothing', async () => {
  for (const viewport of [PHONE, PHONE_WIDE, {...PHONE, width: 320, height: 480, deviceScaleFactor: 2}]) {
    const label = `${viewport.width} x ${viewport.height}`;
    const page = await openPage(viewport);
    // The start line, until the first touch, covers neither the plate nor the model.
    const canvas = await page.$eval('#canvas', (e) => ({width: e.width, height: e.height}));
    const plate = plateBox(canvas.width, canvas.height);
    assert.ok(plate.right > plate.left && plate.bottom > plate.top, `${label}: no plate found`);
    const hint = await page.$eval('#hint', (e) => {
      const r = e.getBoundingClientRect();
      return {left: r.left, top: r.top, right: r.right, bottom: r.bottom, hidden: e.hidden};
    });
    assert.strictEqual(hint.hidden, false, `${label}: no start line`);
    assert.ok(!overlaps(hint, plate), `${label}: the start line ${JSON.stringify(hint)} covers the plate or the ` +
              `model ${JSON.stringify(plate)}`);
    // The hologram on: the frame is vitrelle-shot's, and no control covers the plate.
    await tap(page, '#controls button:first-child');
    await expectState(page, {hologram: true}, `${label} hologram`);
    for (const b of await controlBoxes(page)) {
      assert.ok(!overlaps(b, plate), `${label}: ${b.name} ${JSON.stringify(b)} covers the plate ${JSON.stringify(plate)}`);
    }
    // Two news lines, long ones: clear of the controls and of the HUD's top lines, and a
    // percent sign never alone at the start of a line.
    const lines = await page.evaluate(() => {
      window.vitrelle.statusLine('test-upper', 'top')('Fetching a_model_with_a_rather_long_name.glb\u2026 1.5 MB of 3.0 MB (50\u00a0%)');
      window.vitrelle.statusLine('test-lower', 'bottom')('Loading model/torus_knot.txt\u2026 37\u00a0%');
      return ['test-upper', 'test-lower'].map((id) => {
        const e = document.getElementById(id);
        const r = e.getBoundingClientRect();
        // Each character's line (the top of its box).
        const text = e.firstChild;
        const range = document.createRange();
        const tops = [];
        for (let i = 0; i < text.length; ++i) {
          range.setStart(text, i);
          range.setEnd(text, i + 1);
          tops.push(Math.round(range.getBoundingClientRect().top));
        }
        return {id, left: r.left, top: r.top, right: r.right, bottom: r.bottom, text: text.data, tops};
      });
    });
    for (const line of lines) {
      assert.ok(line.top >= 60, `${label}: ${line.id} runs into the HUD: ${JSON.stringify(line)}`);
      for (const b of await controlBoxes(page)) {
        assert.ok(!overlaps(b, line), `${label}: ${line.id} covers ${b.name}`);
      }
      const percent = line.text.indexOf('%');
      assert.strictEqual(line.tops[percent], line.tops[percent - 2], `${label}: "%" alone on a line in ${line.id}`);
    }
    await page.close();
  }
});
