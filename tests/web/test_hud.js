// The page's HUD on phones, tablets and desktops in headless Chromium: at each canvas the
// frame equals vitrelle-shot drawing the same client area for the page's configured
// window (config.ini: 1024 x 768), so the page shows the layout the program's own frame
// code chose there (where every line lies inside the canvas, apart from the others and
// whole: tests/app/hud_layout_test.cpp holds the layout to that at these sizes). The
// canvas renders at its CSS size at any device pixel ratio, so glyphs stand as tall in
// CSS pixels as on a desktop; the line on how to start speaks to a finger or to a mouse.
//
// Environment as test_page.js (VITRELLE_WEB_PAGE, VITRELLE_BUILD, VITRELLE_WEB_FRAMES).
// Exit 77 when Chromium or the page is missing.
'use strict';

const assert = require('assert');
const path = require('path');
const test = require('node:test');
const h = require('./harness');

const WINDOW = [1024, 768];  // the page's config.ini
const DATA = path.join(h.BUILD, 'run');

const PHONE = {deviceScaleFactor: 3, isMobile: true, hasTouch: true};
// band: the height the touch controls take below the picture (a touch screen upright).
const SIZES = [
  {label: 'phone upright', width: 390, height: 844, band: 262, ...PHONE},
  {label: 'phone on its side', width: 844, height: 390, band: 0, ...PHONE},
  {label: 'smallest phone', width: 320, height: 480, band: 252, deviceScaleFactor: 2, isMobile: true, hasTouch: true},
  {label: 'laptop', width: 1280, height: 800, band: 0, deviceScaleFactor: 1},
];

const suite = h.browserTests(test);

const openPage = (viewport) => h.openRunningPage(suite, {viewport});

// The canvas as it is drawn and as it is shown.
const canvasSize = (page) => page.evaluate(() => {
  const c = document.getElementById('canvas');
  return {width: c.width, height: c.height, cssWidth: c.clientWidth, cssHeight: c.clientHeight,
          ratio: window.devicePixelRatio};
});

// The frame, once it settles, equals vitrelle-shot at this state on a canvas of this size,
// the program's window being the configured one.
const expectView = (page, size, state, label) =>
  h.expectFrame(page, {...state, window: WINDOW}, label, {data: DATA, size: [size.width, size.height - size.band]});

for (const size of SIZES) {
  test(`${size.label}, ${size.width}x${size.height} at ratio ${size.deviceScaleFactor}: the start view and F1 ` +
       'as vitrelle-shot lays them out', async () => {
    const page = await openPage(size);
    const canvas = await canvasSize(page);
    const height = size.height - size.band;
    assert.deepStrictEqual(canvas, {width: size.width, height, cssWidth: size.width,
                                    cssHeight: height, ratio: size.deviceScaleFactor},
                           'the canvas renders at its CSS size');
    const start = await expectView(page, size, {}, `${size.label} start`);
    await page.keyboard.down('F1');
    await h.nextFrames(page, 2);
    await page.keyboard.up('F1');
    const help = await expectView(page, size, {help: true}, `${size.label} F1`);
    console.log(`  ${size.label}: start ${(start.share * 100).toFixed(3)} % off, F1 ${(help.share * 100).toFixed(3)} % off`);
    await page.close();
  });
}

test('turned from upright to its side, the phone lays the HUD out for the new canvas', async () => {
  const [upright, side] = SIZES;
  const page = await openPage(upright);
  await page.keyboard.down('F1');
  await h.nextFrames(page, 2);
  await page.keyboard.up('F1');
  await expectView(page, upright, {help: true}, 'upright with F1');
  await page.setViewport(side);
  await expectView(page, side, {help: true}, 'turned on its side with F1');
  await page.close();
});

test('the line on how to start: touch on a phone, mouse and keys on a desktop', async () => {
  for (const [size, want] of [[SIZES[0], 'touch'], [SIZES[3], 'mouse']]) {
    const page = await openPage(size);
    const hint = await page.evaluate(() => ({
      hint: window.vitrelle.hint,
      shown: document.getElementById('hint').hidden ? '' :
        (document.getElementById('hint-touch').hidden ? '' : 'touch') +
        (document.getElementById('hint-mouse').hidden ? '' : 'mouse'),
      text: document.getElementById('hint').innerText,
    }));
    assert.strictEqual(hint.hint, want, size.label);
    assert.strictEqual(hint.shown, want, `${size.label}: the ${want} line alone is shown`);
    assert.match(hint.text, want === 'touch' ? /finger/ : /mouse/, size.label);
    assert.doesNotMatch(hint.text, want === 'touch' ? /W, S, A, D|Click/ : /finger/, size.label);
    await page.close();
  }
});
