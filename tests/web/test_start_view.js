// The start view's picture: on the page as soon as the HTML and the picture are in, with the
// program's download held back, in the canvas's place and size; the program's first frame
// takes its place in the same turn (the picture goes as that frame is counted) and looks as
// the picture does, on a desktop (1024 x 768) and on a phone upright (390 x 844, whose canvas
// ends above the touch controls). A page whose program does not come ends without it.
//
// The picture is lossy: it is held to the frame on 4 x 4 blocks' mean colours, each block
// within the frames' channel tolerance, all but PICTURE_SHARE of them (the build's
// pictures, measured: 0.05 % of the blocks off at 1024 x 768, 0.2 % at 390 x 582). Key 2's
// model in the plate instead of the teapot puts 1.4 % and 3.4 % off, a turn of half a
// degree a third of them.
//
// Environment as for test_page.js. Exit 77 when Chromium or the page is missing.
'use strict';

const assert = require('assert');
const test = require('node:test');
const h = require('./harness');

const BLOCK = 4;
const PICTURE_SHARE = 0.006;
const PHONE = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};

h.skipUnlessPage('index.html', 'vitrelle-start-wide.jpg', 'vitrelle-start-tall.jpg');

// Two frames' difference on BLOCK x BLOCK means: the share of blocks with a channel's mean
// off by more than the tolerance (the frame-rate figure's blocks left out).
function blockOff(a, b) {
  assert.deepStrictEqual([a.width, a.height], [b.width, b.height], 'the picture\'s size against the frame\'s');
  let off = 0;
  let count = 0;
  for (let by = 0; by + BLOCK <= a.height; by += BLOCK) {
    for (let bx = 0; bx + BLOCK <= a.width; bx += BLOCK) {
      if (by < h.FPS_FIGURE.bottom && bx < h.FPS_FIGURE.right) continue;
      let worst = 0;
      for (let c = 0; c < 3; ++c) {
        let sum = 0;
        for (let y = by; y < by + BLOCK; ++y) {
          for (let x = bx; x < bx + BLOCK; ++x) sum += a.data[(y * a.width + x) * 4 + c] - b.data[(y * b.width + x) * 4 + c];
        }
        worst = Math.max(worst, Math.abs(sum) / (BLOCK * BLOCK));
      }
      ++count;
      if (worst > h.CHANNEL_TOLERANCE) ++off;
    }
  }
  return off / count;
}

// What the page shows while the program is held back: the picture's state, its place, the
// canvas's, and its pixels at its own size.
function pictureNow(page) {
  return page.evaluate(() => {
    const box = document.getElementById('start-view');
    const img = box.querySelector('img');
    const rect = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
    const copy = document.createElement('canvas');
    copy.width = img.naturalWidth;
    copy.height = img.naturalHeight;
    const g = copy.getContext('2d');
    if (img.naturalWidth) g.drawImage(img, 0, 0);
    const d = img.naturalWidth ? g.getImageData(0, 0, copy.width, copy.height).data : new Uint8ClampedArray(0);
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    // (The picture takes no pointer: what stands over its middle is the page's own.)
    const centre = document.elementFromPoint(innerWidth / 2, rect(img)[3] / 2);
    return {frames: window.vitrelle.frames, shown: !box.hidden && img.complete && img.naturalWidth > 0,
            source: img.currentSrc.slice(img.currentSrc.lastIndexOf('/') + 1), place: rect(img),
            canvas: rect(document.getElementById('canvas')), atCentre: centre && centre.tagName,
            width: copy.width, height: copy.height, data: btoa(s)};
  });
}

async function withHeldProgram(run) {
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const served = await h.serve(h.PAGE, {hold: (name) => (name === 'vitrelle-program.data' ? held : null)});
  try {
    return await run(served.url, release);
  } finally {
    release();
    served.server.close();
  }
}

const run = h.browserTests(test);

test('the start view is shown before the program and the first frame takes its place as it looks', async () => {
  const cases = [
    {label: 'desktop', viewport: {width: 1024, height: 768}, source: 'vitrelle-start-wide.jpg', size: [1024, 768]},
    {label: 'phone upright', viewport: PHONE, source: 'vitrelle-start-tall.jpg', size: [390, 582]},
  ];
  for (const c of cases) {
    await withHeldProgram(async (url, release) => {
      const page = await run.browser.newPage();
      try {
        await page.bringToFront();
        await page.setViewport(c.viewport);
        // The frame count when the picture goes.
        await page.evaluateOnNewDocument(() => {
          document.addEventListener('DOMContentLoaded', () => {
            const box = document.getElementById('start-view');
            new MutationObserver(() => {
              if (box.hidden && window.vitrelleTest === undefined) window.vitrelleTest = window.vitrelle.frames;
            }).observe(box, {attributes: true, attributeFilter: ['hidden']});
          });
        });
        await page.goto(url, {waitUntil: 'load'});
        const before = await pictureNow(page);
        assert.strictEqual(before.frames, 0, `${c.label}: the program drew while its download was held`);
        assert.ok(before.shown, `${c.label}: no picture before the program`);
        assert.strictEqual(before.source, c.source, `${c.label}: the picture chosen`);
        assert.deepStrictEqual(before.place, before.canvas, `${c.label}: the picture's place against the canvas's`);
        assert.deepStrictEqual(before.place, [0, 0, ...c.size], `${c.label}: the canvas's place`);
        assert.strictEqual(before.atCentre, 'CANVAS', `${c.label}: the middle of the view is covered`);
        const picture = {width: before.width, height: before.height, data: Buffer.from(before.data, 'base64')};

        release();
        await h.waitFor(page, () => window.vitrelle.frames > 0 || window.vitrelle.state === 'ended', 'the first frame');
        const gone = await page.evaluate(() => [window.vitrelleTest, document.getElementById('start-view').hidden]);
        assert.deepStrictEqual(gone, [1, true], `${c.label}: the picture did not go with the first frame`);
        const frame = await h.readCanvas(page);
        const share = blockOff(picture, frame);
        console.log(`  ${c.label}: ${(share * 100).toFixed(2)} % of the blocks off`);
        assert.ok(share <= PICTURE_SHARE, `${c.label}: ${(share * 100).toFixed(2)} % of the picture's blocks differ ` +
                  `from the first frame${h.keepFrames(`start view ${c.label}`, picture, frame)}`);
      } finally {
        await page.close();
      }
    });
  }
});

test('a page whose program does not come ends without the picture', async () => {
  const served = await h.serve(h.PAGE, {missing: ['vitrelle-program.data']});
  const page = await run.browser.newPage();
  try {
    await page.goto(served.url, {waitUntil: 'load'});
    await h.waitFor(page, () => window.vitrelle.state === 'ended', 'the page to end');
    const got = await page.evaluate(() => [document.getElementById('start-view').hidden, !document.getElementById('ended').hidden]);
    assert.deepStrictEqual(got, [true, true], 'the picture hidden and the ended view shown');
  } finally {
    await page.close();
    served.server.close();
  }
});
