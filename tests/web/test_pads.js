// A game controller on the page: navigator.getGamepads() replaced, before the page loads,
// by scripted pads in the standard mapping, plugged in and pulled out mid-run. The left
// stick walks (half-way against another pad's full push in the same frames: the camera
// on the line where the one walk is half the other, found by search),
// the right stick looks (right turns right, up looks up, the page's up being negative),
// each button does its key's work (bottom: the hologram, start: the help, the shoulders:
// the next and the previous model, top: a picture); pulled out, it walks no more. Frames
// are held against vitrelle-shot.
//
// Environment as for test_page.js. Exit 77 when Chromium or the page is missing.
'use strict';

const assert = require('assert');
const test = require('node:test');
const h = require('./harness');

const DATA = require('path').join(h.BUILD, 'run');
const START = h.START_CAMERA;
const run = h.browserTests(test);

// The script: window.testPads is what getGamepads gives; pad() makes a standard pad.
function installPads() {
  window.testPads = [];
  window.testPad = (index) => ({
    index, id: 'scripted pad', connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
    buttons: Array.from({length: 17}, () => ({pressed: false, value: 0})),
  });
  navigator.getGamepads = () => window.testPads;
}

const openPage = () => h.openRunningPage(run, {before: (p) => p.evaluateOnNewDocument(installPads)});
const offFrom = (frame, state) => h.offFrom(frame, state, {data: DATA});

// The place along [lo, hi] where off(t) is least: a scan for the stretch (the floor's
// tiles repeat), then a golden-section search in it.
function bestAlong(off, lo, hi, step) {
  let best = lo;
  for (let t = lo + step; t <= hi; t += step) if (off(t) < off(best)) best = t;
  let [a0, b0] = [Math.max(lo, best - step), Math.min(hi, best + step)];
  const g = (Math.sqrt(5) - 1) / 2;
  for (let i = 0; i < 14; ++i) {
    const a = b0 - g * (b0 - a0);
    const b = a0 + g * (b0 - a0);
    if (off(a) <= off(b)) b0 = b; else a0 = a;
  }
  return (a0 + b0) / 2;
}

async function settled(page, opened) {
  // The frame rate measured first (before its first sample a step is a whole unit a frame).
  await h.nextFrames(page, 20);
  const left = 1100 - (Date.now() - opened);
  if (left > 0) await new Promise((r) => setTimeout(r, left));
}

test('pads plugged in mid-run walk by their left sticks, half-way at half of full, and pulled out walk no more', async () => {
  const opened = Date.now();
  const page = await openPage();
  await settled(page, opened);
  // Two pads, read in the same frames: one's left stick fully right, the other's half-way
  // past the page's dead zone (0.15) forward (up, negative here): half of full.
  await page.evaluate(() => {
    const [side, ahead] = [window.testPad(0), window.testPad(1)];
    side.axes[0] = 1;
    ahead.axes[1] = -(0.15 + 0.5 * 0.85);
    window.testPads = [side, ahead];
  });
  const started = Date.now();
  await h.nextFrames(page, 5);
  const left = 400 - (Date.now() - started);
  if (left > 0) await new Promise((r) => setTimeout(r, left));
  // Both pulled out at one moment.
  await page.evaluate(() => { window.testPads = []; });
  await h.nextFrames(page, 3);
  const frame = await h.readCanvas(page);
  const rad = START[2] * Math.PI / 180;
  const at = (t) => ({camera: [START[0] + t * Math.cos(rad) - 0.5 * t * Math.sin(rad),
                               START[1] - t * Math.sin(rad) - 0.5 * t * Math.cos(rad), START[2], 0], bob: 0.05 * t});
  const t = bestAlong((t) => offFrom(frame, at(t)).got.share, 0, 16, 0.25);
  const {ref, got} = offFrom(frame, at(t));
  console.log(`  pad at half: ${t.toFixed(3)} sideways, ${(t / 2).toFixed(3)} forward, ${(got.share * 100).toFixed(3)} % off`);
  assert.ok(t > 2, `the pad walked ${t.toFixed(2)} units only`);
  if (got.share > h.PIXEL_SHARE) {
    assert.fail(`the pad at half: the best place on its line leaves ${(got.share * 100).toFixed(2)} % off` +
                h.keepFrames('pad walk', frame, ref));
  }
  // Gone, it walks no more.
  await h.nextFrames(page, 5);
  assert.ok(h.compare(frame, await h.readCanvas(page), h.CHANNEL_TOLERANCE).share <= h.PIXEL_SHARE,
            'the view moved after the pad was pulled out');
  await page.close();
});

test('the right stick looks: right turns right, up looks up; inside the dead zone nothing', async () => {
  // [axis, value, what turns, the sign it must take]; each on a page of its own.
  const ways = [[2, 0.32, 'yaw', -1], [3, -0.32, 'pitch', -1]];
  for (const [axis, value, what, sign] of ways) {
    const page = await openPage();
    await page.evaluate(() => { window.testPads = [window.testPad(1)]; });
    await h.nextFrames(page, 2);
    const before = await h.readCanvas(page);
    // Inside the dead zone: the view stands.
    await page.evaluate((axis) => { window.testPads[0].axes[axis] = 0.1; }, axis);
    await h.nextFrames(page, 5);
    assert.ok(h.compare(before, await h.readCanvas(page), h.CHANNEL_TOLERANCE).share <= h.PIXEL_SHARE,
              `inside the dead zone axis ${axis} looked`);
    // Past the zone by a fifth (some 30 degrees a second), for a few frames.
    await page.evaluate((axis, value) => { window.testPads[0].axes[axis] = value; }, axis, value);
    await h.nextFrames(page, 4);
    await page.evaluate(() => { window.testPads = []; });
    await h.nextFrames(page, 3);
    const frame = await h.readCanvas(page);
    // However long it ran: the angle is found by search.
    const state = (d) => ({camera: what === 'yaw' ? [START[0], START[1], h.wrapHeading(START[2] + d), 0]
      : [START[0], START[1], START[2], d]});
    const d = bestAlong((d) => offFrom(frame, state(d)).got.share, -30, 30, 0.5);
    const {ref, got} = offFrom(frame, state(d));
    console.log(`  axis ${axis} at ${value}: ${what} ${d.toFixed(2)}, ${(got.share * 100).toFixed(3)} % off`);
    assert.ok(Math.sign(d) === sign && Math.abs(d) > 0.5, `axis ${axis} at ${value}: ${what} by ${d.toFixed(2)}`);
    if (got.share > h.PIXEL_SHARE) {
      assert.fail(`axis ${axis}: the best ${what} leaves ${(got.share * 100).toFixed(2)} % off` +
                  h.keepFrames(`pad look ${axis}`, frame, ref));
    }
    await page.close();
  }
});

test('each button does its key\'s work: bottom the hologram, start the help, shoulders the models, top a picture', async () => {
  const page = await openPage();
  await page.evaluate(() => {
    window.testPads = [window.testPad(0)];
    const took = window.tookPictures = [];
    const take = window.vitrelle.takePicture;
    window.vitrelle.takePicture = function(name, width, height, pixels) {
      took.push([width, height]);
      return take.call(this, name, width, height, pixels);
    };
  });
  await h.nextFrames(page, 2);
  const press = async (button) => {
    await page.evaluate((b) => { window.testPads[0].buttons[b] = {pressed: true, value: 1}; }, button);
    await h.nextFrames(page, 3);
    await page.evaluate((b) => { window.testPads[0].buttons[b] = {pressed: false, value: 0}; }, button);
    await h.nextFrames(page, 2);
  };
  const steps = [[0, {hologram: true}, 'bottom'], [0, {}, 'bottom again'], [9, {help: true}, 'start'],
                 [9, {}, 'start again'], [5, {model: 2}, 'right shoulder'], [5, {model: 3}, 'right shoulder again'],
                 [4, {model: 2}, 'left shoulder'], [1, {model: 2}, 'right face (nothing)']];
  for (const [button, state, label] of steps) {
    await press(button);
    await h.expectFrame(page, state, `pad ${label}`, {data: DATA});
  }
  await press(3);
  const took = await h.waitFor(page, () => window.tookPictures.length > 0 && window.tookPictures, 'the picture');
  const canvas = await page.$eval('#canvas', (e) => [e.width, e.height]);
  assert.deepStrictEqual(took, [canvas]);
  await page.close();
});
