// The page on a touch screen, in headless Chromium emulating a phone (390 x 844 CSS pixels,
// device pixel ratio 3, touch, a phone's user agent) and a tablet (1024 x 768, touch), with
// fingers put down through the DevTools protocol. A finger dragged on the picture turns the
// view with it (the field of view per width of the view); the stick walks by its push,
// fully pushed as W does, with another finger looking at the same time; each button sends
// what its key sends; "Open a model" hands the chosen files on as a drop does. Frames are
// held against vitrelle-shot at the state the rules give.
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
const MODELS = ['Teapot', 'Rocket', 'Sphere', 'Star', 'Torus knot', 'Sailboat', 'Globe', 'Hot-air balloon', 'Butterfly',
                'Potted plant'];
const NAMES = ['Hologram', 'Help', 'Full screen', 'Open a model', 'Save picture', 'Turntable', 'Record clip', 'Record',
               ...MODELS];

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

// The horizontal field of view, in degrees, of a view of w x h pixels: a 4:3 window's
// 45 degrees upright, widened upright where the view is narrower so that the width of
// view stays the window's.
function fieldAcross(w, h) {
  const rad = Math.PI / 180;
  const aspect = w / h;
  const up = aspect < 4 / 3 ? 2 * Math.atan(Math.tan(22.5 * rad) * (4 / 3) / aspect) : 45 * rad;
  return 2 * Math.atan(Math.tan(up / 2) * aspect) / rad;
}

// The view's width in CSS pixels and its size in pixels.
const viewOf = (page) => page.$eval('#canvas', (e) => ({css: e.clientWidth, width: e.width, height: e.height}));

// A finger's drag by (dx, dy) CSS pixels in all, however it went: the scene follows it, a
// drag to the right turning the heading left and one down tilting the view up, by the
// field of view per width of the view (the tilt within 60 degrees).
function dragged(view, dx, dy) {
  const per = fieldAcross(view.width, view.height) / view.css;
  const pitch = Math.max(-60, Math.min(60, -dy * per));
  return [START[0], START[1], h.wrapHeading(h.f32(START[2] + dx * per)), h.f32(pitch)];
}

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

test('on a phone, a finger dragged on the picture turns the view with it', async () => {
  const page = await openPage(PHONE);
  await expectState(page, {}, 'phone start');
  // 150 to the left and 100 down, in one move; the drag stays inside the window, as the
  // captured mouse's move of test_page.js does.
  await page.touch('touchStart', [{x: 250, y: 300, id: 1}]);
  await page.touch('touchMove', [{x: 100, y: 400, id: 1}]);
  await page.touch('touchEnd', []);
  const view = await viewOf(page);
  await expectState(page, {camera: dragged(view, -150, 100)}, 'phone drag');
  const after = await page.evaluate(() => ({
    locked: document.pointerLockElement !== null, hint: document.getElementById('hint').hidden}));
  assert.deepStrictEqual(after, {locked: false, hint: true});
  // Lifted, the finger turns nothing more; a tap on the picture turns nothing.
  await tap(page, '#canvas');
  await expectState(page, {camera: dragged(view, -150, 100)}, 'phone drag, then a tap');
  assert.deepStrictEqual(page.log.filter((l) => l.startsWith('page error')), []);
  await page.close();
});

test('on a phone, the stick pushed fully walks as W held does, while a second finger looks', async () => {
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
  // Put down on the knob's upper part, then pushed past the stick's edge: full.
  const push = {x: stick.x, y: stick.y - stick.radius * 0.8, id: 2};
  await page.touch('touchStart', [look, push]);
  push.y = stick.y - stick.radius * 1.5;
  await page.touch('touchMove', [look, push]);
  assert.deepStrictEqual(await page.evaluate(() => window.vitrelle.stickWalk), {forward: 1, right: 0});
  // Held for 5 seconds (and 50 frames at least): along the heading, into the corner at
  // (-18.58, -18.58), about 46 units away at 15 units a second, where the walk stops.
  await h.waitFor(page, (n) => window.vitrelle.frames >= n, 'frames while walking', 120000, walkFrom + 50);
  const left = 5000 - (Date.now() - started);
  if (left > 0) await new Promise((r) => setTimeout(r, left));
  // The stick's finger lifts first (the look finger stays), then the other.
  await page.touch('touchEnd', [push]);
  assert.deepStrictEqual(await page.evaluate(() => window.vitrelle.stickWalk), {forward: 0, right: 0});
  await liftAll(page);
  await h.nextFrames(page, 2);
  const frame = await h.readCanvas(page);
  const [, , yaw, pitch] = dragged(await viewOf(page), -150, 100);
  // Along the heading into the corner ahead of it.
  const corner = [-Math.sign(Math.sin(yaw * Math.PI / 180)) * 18.58, -Math.sign(Math.cos(yaw * Math.PI / 180)) * 18.58];
  const at = (phase) => ({camera: [...corner, yaw, pitch], bob: phase});
  const off = (phase) => offFrom(frame, at(phase)).got.share;
  // How far it walked is not predicted, so the walking phase (the eye's height) is found.
  const phase = h.walkPhase(off);
  const {ref, got} = offFrom(frame, at(phase));
  console.log(`  stick held: in the corner, eye ${(Math.sin(phase) / 50).toFixed(4)} above the usual height, ` +
              `${(got.share * 100).toFixed(3)} % off`);
  if (got.share > h.PIXEL_SHARE) {
    assert.fail(`after the stick held: the corner at its best walking phase leaves ${(got.share * 100).toFixed(2)} % ` +
                `of the pixels off${h.keepFrames('touch stick held', frame, ref)}`);
  }
  // Let go, it walks no more.
  await expectState(page, at(phase), 'after the stick');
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

test('the stick: its push is the walk, none in the middle, half at half, full at the edge and past it', async () => {
  const page = await openPage(PHONE);
  const stick = await stickPlace(page);
  const walk = () => page.evaluate(() => ({...window.vitrelle.stickWalk}));
  // Where the finger is, as a share of the radius from the middle, and the walk (forward,
  // right). The dead zone is 0.12 of the radius: at 0.56 the walk is half of full.
  const ways = [[[0, -1], [1, 0]], [[0, 1], [-1, 0]], [[-1, 0], [0, -1]], [[1, 0], [0, 1]],
                [[0, -0.56], [0.5, 0]], [[0.56, 0], [0, 0.5]], [[0, 0.34], [-0.25, 0]],
                [[0.6, -0.8], [0.8, 0.6]], [[0, -3], [1, 0]], [[-3, 4], [-0.8, -0.6]],
                [[0.05, -0.05], [0, 0]]];
  const at = ([x, y]) => ({x: stick.x + x * stick.radius, y: stick.y + y * stick.radius, id: 3});
  await page.touch('touchStart', [at([0, 0])]);
  assert.deepStrictEqual(await walk(), {forward: 0, right: 0});
  // The finger's place may be rounded to the CSS pixel (of a radius of some 60).
  const near = (a, b) => Math.abs(a - b) <= 0.025;
  for (const [place, [forward, right]] of ways) {
    await page.touch('touchMove', [at(place)]);
    const got = await walk();
    assert.ok(near(got.forward, forward) && near(got.right, right),
              `the knob at ${place}: walk ${JSON.stringify(got)}, not ${JSON.stringify({forward, right})}`);
  }
  await liftAll(page);
  assert.deepStrictEqual(await walk(), {forward: 0, right: 0});
  await page.close();
});

// The stick's walk against a key's in the same frames: D held (a full side step each
// frame) and the stick's walk forward at a share, both set at one moment of the page's
// script and let go together. However many frames that ran and at whatever rate, the
// camera then lies where the forward walk is that share of the side walk: the frame is
// held against vitrelle-shot on that line at its best place (searched), with the eye's bob
// that forward walk gives. A walk of another share lies off the line.
test('the stick at half walks half as far as a key in the same frames, at full as far', async () => {
  const rad = START[2] * Math.PI / 180;
  const [sin, cos] = [Math.sin(rad), Math.cos(rad)];
  for (const share of [0.5, 1]) {
    const opened = Date.now();
    const page = await openPage(TABLET);
    // The frame rate measured first (before its first sample a step is a whole unit a
    // frame): two of its half-second samples, and frames in them.
    await h.nextFrames(page, 20);
    const settle = 1100 - (Date.now() - opened);
    if (settle > 0) await new Promise((r) => setTimeout(r, settle));
    await page.evaluate((share) => {
      window.vitrelle.sendKey('KeyD', true);
      window.vitrelle.walk(share, 0);
    }, share);
    // Some 0.4 s: at 15 units a second about 6 units sideways, clear of the walls.
    const started = Date.now();
    await h.nextFrames(page, 5);
    const left = 400 - (Date.now() - started);
    if (left > 0) await new Promise((r) => setTimeout(r, left));
    await page.evaluate(() => {
      window.vitrelle.sendKey('KeyD', false);
      window.vitrelle.walk(0, 0);
    });
    await h.nextFrames(page, 3);
    const frame = await h.readCanvas(page);
    // t sideways (D's walk) and share * t forward, from the start.
    const at = (t) => ({camera: [START[0] + t * cos - share * t * sin, START[1] - t * sin - share * t * cos, START[2], 0],
                        bob: share * t / 10});
    const off = (t) => offFrom(frame, at(t)).got.share;
    // The floor's tiles repeat along the line: a scan finds the right stretch, a search
    // its best place.
    let best = 0;
    for (let t = 0.25; t <= 16; t += 0.25) if (off(t) < off(best)) best = t;
    let [lo, hi] = [Math.max(0, best - 0.25), best + 0.25];
    const g = (Math.sqrt(5) - 1) / 2;
    for (let i = 0; i < 14; ++i) {
      const a = hi - g * (hi - lo);
      const b = lo + g * (hi - lo);
      if (off(a) <= off(b)) hi = b; else lo = a;
    }
    const t = (lo + hi) / 2;
    const {ref, got} = offFrom(frame, at(t));
    console.log(`  stick at ${share}: ${t.toFixed(3)} units sideways, ${(share * t).toFixed(3)} forward, ` +
                `${(got.share * 100).toFixed(3)} % off`);
    assert.ok(t > 2, `the walk at ${share} went ${t.toFixed(2)} units only`);
    if (got.share > h.PIXEL_SHARE) {
      assert.fail(`the stick at ${share}: the best place on its line leaves ${(got.share * 100).toFixed(2)} % of the ` +
                  `pixels off${h.keepFrames(`touch stick share ${share}`, frame, ref)}`);
    }
    await page.close();
  }
});

// The finger's turn is exact to the pixel and loses nothing between moves: 10 px in one
// move, 1 px ten times and a tenth of a pixel a hundred times turn alike, by the field of
// view times 10 / the view's width, across and down; the start view is not that frame.
test('a finger moved 10 px, 1 px ten times or 0.1 px a hundred times turns by the field of view per width', async () => {
  const ways = [['10 px', 1, 10], ['1 px ten times', 10, 1], ['0.1 px a hundred times', 100, 0.1]];
  for (const [device, dx, dy] of [[TABLET, -10, 0], [PHONE, 0, 10]]) {
    for (const [label, count, step] of ways) {
      const page = await openPage(device);
      const view = await viewOf(page);
      const f = {x: 200, y: 300, id: 1};
      await page.touch('touchStart', [f]);
      for (let i = 0; i < count; ++i) {
        f.x += Math.sign(dx) * step;
        f.y += Math.sign(dy) * step;
        await page.touch('touchMove', [f]);
      }
      await liftAll(page);
      const camera = dragged(view, dx, dy);
      const name = `${device.width} x ${device.height}, ${dx},${dy} as ${label}`;
      await expectState(page, {camera}, name);
      if (label === '10 px') {
        const {got} = offFrom(await h.readCanvas(page), {});
        assert.ok(got.share > h.PIXEL_SHARE * 3, `${name}: the turn does not show against the start view`);
      }
      await page.close();
    }
  }
});

test('on a desktop without a touch screen the controls stay hidden and the desktop\'s buttons show', async () => {
  const page = await openPage({width: 1024, height: 768});
  const seen = await page.evaluate(() => ({
    controls: document.getElementById('controls').hidden, stick: document.getElementById('stick').hidden,
    bar: document.getElementById('page-bar').hidden}));
  assert.deepStrictEqual(seen, {controls: true, stick: true, bar: false});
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
  // The toggles say whether they are on, the current model's button is marked: as the
  // program has them, whichever way they changed.
  const states = () => page.$$eval('#controls button', (list) => list.filter((b) => !b.hidden && (
    b.hasAttribute('aria-pressed') || b.hasAttribute('aria-current'))).map((b) =>
    `${b.getAttribute('aria-label') || b.textContent}: ${b.getAttribute('aria-pressed') || 'current'}`));
  const expectStates = (want, what) => h.waitFor(page, (w) => {
    const got = [...document.querySelectorAll('#controls button')].filter((b) => !b.hidden && (
      b.hasAttribute('aria-pressed') || b.hasAttribute('aria-current'))).map((b) =>
      `${b.getAttribute('aria-label') || b.textContent}: ${b.getAttribute('aria-pressed') || 'current'}`);
    return JSON.stringify(got) === JSON.stringify(w);
  }, what, 10000, want);
  // (The line on what the controls do shows until the first touch.)
  assert.deepStrictEqual(await states(), ['Hologram: false', 'Help: true', 'Full screen: false', 'Turntable: false', 'Record: false', 'Teapot: current']);
  await press('Hologram');
  await expectState(page, {hologram: true}, 'Hologram');
  await expectStates(['Hologram: true', 'Help: false', 'Full screen: false', 'Turntable: false', 'Record: false', 'Teapot: current'], 'Hologram on');
  await press('Hologram');
  // Help shows the line on what the controls do, not the keys' help lines.
  await press('Help');
  assert.strictEqual(await page.$eval('#hint', (e) => e.hidden || e.querySelector('#hint-touch').hidden), false);
  await expectState(page, {}, 'Help: no help lines of the keys');
  await press('Help');
  assert.strictEqual(await page.$eval('#hint', (e) => e.hidden), true, 'the second Help leaves the line shown');
  await press('Torus knot');
  await expectState(page, {model: 5}, 'Torus knot');
  await expectStates(['Hologram: false', 'Help: false', 'Full screen: false', 'Turntable: false', 'Record: false', 'Torus knot: current'], 'the Torus knot current');
  await page.keyboard.down('Digit2');
  await h.nextFrames(page, 2);
  await page.keyboard.up('Digit2');
  await expectStates(['Hologram: false', 'Help: false', 'Full screen: false', 'Turntable: false', 'Record: false', 'Rocket: current'], 'key 2: the Rocket current');
  await press('Torus knot');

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
  await h.waitFor(page, () => !document.getElementById('hint').hidden, 'the line on the controls by Space on Help', 10000);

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
    await expectState(page, {camera: dragged(await viewOf(page), dx, dy)}, `${label} drag`);
    await page.close();
  }
});

test('a second finger\'s tap works a button or a dialog\'s OK; the stick held through a dialog walks again', async () => {
  const page = await openPage(PHONE);
  const stick = await stickPlace(page);
  const walk = () => page.evaluate(() => ({...window.vitrelle.stickWalk}));
  const still = {forward: 0, right: 0};
  const knob = () => page.$eval('#stick .knob', (e) => e.style.transform);
  // A finger on the stick's middle (no key) and one on the picture (still): taps on
  // Hologram and the Torus knot (5).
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
  await tapWith([middle, look], '#controls button[aria-label="Torus knot"]');
  await tapWith([middle, look], '#controls button:first-child');
  await expectState(page, {model: 5, hologram: true}, 'taps with two fingers down');
  await page.touch('touchEnd', [look]);

  // The stick pushed up walks; a dialog opens (chosen files with no model among them):
  // the program walks no more, and the knob shows it.
  const push = {x: stick.x, y: stick.y - stick.radius * 1.5, id: 2};
  await page.touch('touchMove', [push]);
  assert.deepStrictEqual(await walk(), {forward: 1, right: 0});
  await page.evaluate(() => { window.vitrelle.handFiles(Promise.resolve([{path: 'hull.png', bytes: new Uint8Array(1)}])); });
  await h.waitFor(page, () => window.vitrelle.dialog, 'the dialog');
  assert.deepStrictEqual([await walk(), await knob()], [still, '']);
  // Closed by a second finger's tap, the stick's finger still down: it walks again.
  await tapWith([push], '#dialog-ok');
  await h.waitFor(page, () => window.vitrelle.dialog === null, 'the dialog closed', 10000);
  assert.deepStrictEqual(await walk(), {forward: 1, right: 0});
  assert.notStrictEqual(await knob(), '');
  await h.nextFrames(page, 2);
  const before = await h.readCanvas(page);
  await h.nextFrames(page, 10);
  const after = await h.readCanvas(page);
  assert.ok(h.compare(before, after, h.CHANNEL_TOLERANCE).share > 0.05, 'the view stands still: no walking');
  await liftAll(page);
  assert.deepStrictEqual(await walk(), still);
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

// The sizes a hand holds: at each, the plate (its box in vitrelle-shot's start view with
// the hologram against without) lies wholly inside the view, near its middle across, and
// clear of every control; every control is a target of 44 x 44 CSS pixels at least; on
// its side the controls cover less than a quarter of the view.
test('at each phone and tablet size the plate is whole, central and clear of the controls, each 44 px at least', async () => {
  const TOUCH = {isMobile: true, hasTouch: true};
  const sizes = [PHONE, {...PHONE, width: 320, height: 568, deviceScaleFactor: 2}, PHONE_WIDE,
                 {...TOUCH, width: 820, height: 1180, deviceScaleFactor: 2}, TABLET];
  for (const viewport of sizes) {
    const label = `${viewport.width} x ${viewport.height} x ${viewport.deviceScaleFactor}`;
    const page = await openPage(viewport);
    const view = await page.$eval('#canvas', (e) => {
      const r = e.getBoundingClientRect();
      return {left: r.left, top: r.top, cssWidth: r.width, cssHeight: r.height, width: e.width, height: e.height};
    });
    const plate = plateBox(view.width, view.height);
    assert.ok(plate.left > 0 && plate.top > 0 && plate.right < view.width && plate.bottom < view.height,
              `${label}: the plate ${JSON.stringify(plate)} runs off the ${view.width} x ${view.height} view`);
    const middle = (plate.left + plate.right) / 2 / view.width;
    assert.ok(Math.abs(middle - 0.5) < 0.15, `${label}: the plate's middle at ${middle.toFixed(2)} of the width`);
    // In the page's CSS pixels.
    const sx = view.cssWidth / view.width, sy = view.cssHeight / view.height;
    const onPage = {left: view.left + plate.left * sx, right: view.left + plate.right * sx,
                    top: view.top + plate.top * sy, bottom: view.top + plate.bottom * sy};
    let covered = 0;
    for (const b of await controlBoxes(page)) {
      assert.ok(b.right - b.left >= 44 && b.bottom - b.top >= 44,
                `${label}: ${b.name} is ${(b.right - b.left).toFixed(1)} x ${(b.bottom - b.top).toFixed(1)}`);
      assert.ok(!overlaps(b, onPage), `${label}: ${b.name} ${JSON.stringify(b)} covers the plate ${JSON.stringify(onPage)}`);
      const w = Math.min(b.right, view.left + view.cssWidth) - Math.max(b.left, view.left);
      const h = Math.min(b.bottom, view.top + view.cssHeight) - Math.max(b.top, view.top);
      if (w > 0 && h > 0) covered += w * h;
    }
    if (viewport.width > viewport.height) {
      const share = covered / (view.cssWidth * view.cssHeight);
      assert.ok(share < 0.25, `${label}: the controls cover ${(share * 100).toFixed(1)} % of the view`);
    }
    await page.close();
  }
});
