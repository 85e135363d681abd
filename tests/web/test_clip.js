// The page's clip script (vitrelle-clip.js) fed frames as the program hands them (RGBA,
// the bottom row first, through hooks.clipStart, clipFrame and clipFinish): the download
// decodes with ffprobe and ffmpeg as a clip of the frames' count and size at 30 a second,
// each frame at k/30 s, H.264 in an MP4 with its index before its media (or a WebM where
// the browser has no H.264 encoder), and its pictures are the frames handed in, the right
// way up; "Share clip", with the browser's share replaced by a recorder, hands over that
// file (its type, name and bytes), the title "Vitrelle" and the page's address; a
// cancelled share is no error. The buttons are real buttons with their names.
//
// Environment as for test_page.js. Exit 77 when Chromium or the page is missing.
'use strict';

const assert = require('assert');
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const test = require('node:test');
const h = require('./harness');

const NAME = /^Vitrelle \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.(mp4|webm)$/;
// The decoded frames against the ones handed in: a lossy codec at the clip's rate keeps
// this synthetic picture well above it; a frame upside down, shifted or of another time
// falls far below (about 5 to 12 dB).
const MIN_PSNR = 32;

const run = h.browserTests(test);

// Frame k of the synthetic clip, as the program hands it (bottom row first): the upper
// half red, the lower half blue, a white bar 24 pixels wide moving right by 8 a frame, a
// green square in the upper left corner.
function pattern(width, height, k, bottomUp) {
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) {
    const row = bottomUp ? height - 1 - y : y;
    for (let x = 0; x < width; x++) {
      let c = y < height / 2 ? [220, 30, 30] : [30, 30, 220];
      if (((x - 8 * k) % width + width) % width < 24) c = [235, 235, 235];
      if (x < 40 && y < 40) c = [30, 200, 30];
      rgba.set([c[0], c[1], c[2], 255], (row * width + x) * 4);
    }
  }
  return rgba;
}

// In the page: one clip of `frames` frames made from the pattern (its source passed in),
// the program's side played as clips.cpp plays it; the result clipResult gives.
async function makeClip(page, width, height, frames) {
  return page.evaluate(async (w, hgt, n, patternSource) => {
    const make = new Function(`return (${patternSource})`)();
    const hooks = window.vitrelle;
    await hooks.clipFormat;
    if (!hooks.clipStart('Vitrelle 2027-01-02 03.04.05', w, hgt)) return {started: false};
    const shown = document.getElementById('clip-format');
    const line = shown && !shown.hidden ? shown.textContent : '';
    let handing = 0;
    for (let k = 0; k < n; k++) {
      const frame = make(w, hgt, k, true);
      const t = performance.now();
      hooks.clipFrame(frame);
      handing = Math.max(handing, performance.now() - t);
      // The program's frames come one per animation frame.
      await new Promise((r) => requestAnimationFrame(r));
    }
    const ended = performance.now();
    hooks.clipFinish();
    for (;;) {
      const r = hooks.clipResult();
      if (r) {
        return {started: true, result: r, format: hooks.clips.format, error: hooks.clips.error, line,
                handingMs: handing, finishingMs: performance.now() - ended};
      }
      await new Promise((r2) => setTimeout(r2, 50));
    }
  }, width, height, frames, pattern.toString());
}

// The page's downloads, each kept in dir under the browser's id for it: downloads.next()
// waits for the next one to be complete and gives {name (the page's), file}.
async function downloadsInto(page, dir) {
  const client = await page.createCDPSession();
  await client.send('Browser.setDownloadBehavior', {behavior: 'allowAndName', downloadPath: dir, eventsEnabled: true});
  const names = {};
  const done = [];
  const waiting = [];
  client.on('Browser.downloadWillBegin', (e) => { names[e.guid] = e.suggestedFilename; });
  client.on('Browser.downloadProgress', (e) => {
    if (e.state !== 'completed') return;
    const d = {name: names[e.guid], file: path.join(dir, e.guid)};
    if (waiting.length) waiting.shift()(d); else done.push(d);
  });
  return {
    next(timeoutMs = 30000) {
      if (done.length) return Promise.resolve(done.shift());
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no download within ${timeoutMs} ms`)), timeoutMs);
        waiting.push((d) => { clearTimeout(timer); resolve(d); });
      });
    },
  };
}

function probe(file) {
  const out = execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-count_frames', '-show_entries',
    'stream=codec_name,width,height,pix_fmt,avg_frame_rate,nb_read_frames:packet=pts_time', '-of', 'json', file]);
  return JSON.parse(out.toString());
}

// The top-level boxes of an MP4, in order.
function topBoxes(bytes) {
  const names = [];
  for (let at = 0; at + 8 <= bytes.length;) {
    let size = bytes.readUInt32BE(at);
    if (size === 1) size = Number(bytes.readBigUInt64BE(at + 8));
    names.push(bytes.toString('latin1', at + 4, at + 8));
    if (size < 8) break;
    at += size;
  }
  return names;
}

// Frame k decoded, RGB, top row first.
function decodedFrame(file, k, width, height) {
  const raw = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-vf', `select=eq(n\\,${k})`, '-frames:v', '1',
    '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], {maxBuffer: 64 << 20});
  assert.strictEqual(raw.length, width * height * 3, `frame ${k}: ${raw.length} bytes decoded`);
  return raw;
}

function psnr(decoded, rgba) {
  let sum = 0;
  const n = decoded.length / 3;
  for (let i = 0; i < n; i++)
    for (let c = 0; c < 3; c++) {
      const d = decoded[i * 3 + c] - rgba[i * 4 + c];
      sum += d * d;
    }
  const mse = sum / (n * 3);
  return mse === 0 ? Infinity : 10 * Math.log10(255 * 255 / mse);
}

// (width, height, frames, the codecs the browser says it cannot encode): a window's usual
// size, one that is no multiple of the codecs' 16-pixel blocks, and a browser without an
// H.264 encoder (WebM, VP9).
const CLIPS = [[1024, 768, 45, null], [642, 482, 20, null], [320, 240, 15, 'avc1']];

// Before the page's scripts: VideoEncoder refuses the codecs whose names start with refused.
function refuseCodecs(refused) {
  const asked = VideoEncoder.isConfigSupported.bind(VideoEncoder);
  VideoEncoder.isConfigSupported = (config) =>
    config.codec.startsWith(refused) ? Promise.resolve({supported: false, config}) : asked(config);
}

test('frames handed in give a clip of their count, size, times and pictures', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vitrelle-clips.'));
  try {
    // A page of its own for each clip: the browser lets a tab download by itself once
    // (a clip ends long after the key that started it).
    for (const [width, height, frames, refused] of CLIPS) {
      const label = `${width}x${height}${refused ? ` without ${refused}` : ''}`;
      const page = await h.openRunningPage(run, refused ? {before: (p) => p.evaluateOnNewDocument(refuseCodecs, refused)} : {});
      try {
        const downloads = await downloadsInto(page, dir);
        const made = await makeClip(page, width, height, frames);
        assert.ok(made.started, `${label}: the page took no clip (format ${made.format})`);
        console.log(`# ${label}: the page's format: ${made.format}; a frame handed in within ` +
                    `${made.handingMs.toFixed(1)} ms at most, the clip made ${made.finishingMs.toFixed(0)} ms after its end`);
        assert.strictEqual(made.result.kind, 0, `${label}: the clip failed: ${made.error}`);
        const mp4 = made.format.startsWith('mp4');
        assert.strictEqual(mp4, !refused, `${label}: the format ${made.format}`);
        // While it records, the page says what its clips are where they are not MP4.
        assert.strictEqual(made.line, mp4 ? '' : 'This browser has no H.264 encoder: clips are WebM (VP9).',
                           `${label}: the page's line while the clip records`);
        assert.strictEqual(made.result.name, `Vitrelle 2027-01-02 03.04.05.${mp4 ? 'mp4' : 'webm'}`);
        const {name, file} = await downloads.next();
        assert.strictEqual(name, made.result.name, `${label}: the download's name`);

        const info = probe(file);
        const s = info.streams[0];
        assert.deepStrictEqual(
            {codec: s.codec_name, width: s.width, height: s.height, pix: s.pix_fmt, rate: s.avg_frame_rate,
             frames: Number(s.nb_read_frames)},
            {codec: mp4 ? 'h264' : made.format.includes('vp8') ? 'vp8' : 'vp9', width, height, pix: 'yuv420p',
             rate: '30/1', frames}, `${label}: the stream`);
        const times = info.packets.map((p) => Number(p.pts_time)).sort((a, b) => a - b);
        assert.strictEqual(times.length, frames, `${label}: packets`);
        times.forEach((t, k) => assert.ok(Math.abs(t - k / 30) < 0.0005, `${label}: frame ${k} at ${t} s, not ${k / 30}`));
        if (mp4) {
          const boxes = topBoxes(fs.readFileSync(file));
          assert.ok(boxes.indexOf('moov') >= 0 && boxes.indexOf('moov') < boxes.indexOf('mdat'),
                    `${label}: the index after the media (${boxes.join(' ')})`);
        }
        for (const k of [0, Math.floor(frames / 2), frames - 1]) {
          const p = psnr(decodedFrame(file, k, width, height), pattern(width, height, k, false));
          assert.ok(p >= MIN_PSNR, `${label}: frame ${k} decodes at ${p.toFixed(1)} dB from the frame handed in`);
        }
        // "Save clip" downloads the same clip again.
        await page.click('#clip-bar .clip-save');
        const again = await downloads.next();
        assert.strictEqual(again.name, made.result.name, `${label}: Save clip's name`);
        assert.ok(fs.readFileSync(again.file).equals(fs.readFileSync(file)), `${label}: Save clip's file`);
        assert.deepStrictEqual(page.log.filter((l) => l.startsWith('page error')), []);
      } finally {
        await page.close();
      }
    }
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
});

test('the clip buttons: real buttons with their names, toggles with aria-pressed, keys sent', async () => {
  const page = await h.openRunningPage(run);
  // The keys the buttons send, recorded instead of sent: the program does not act on them,
  // so what the page shows comes from the page alone.
  await page.evaluate(() => {
    window.sentKeys = [];
    window.vitrelle.sendKey = (code, down) => window.sentKeys.push(`${down ? '+' : '-'}${code}`);
  });
  try {
    const bar = () => page.evaluate(() => [...document.querySelectorAll('#clip-bar button')].map((b) => ({
      name: b.textContent, tag: b.tagName, type: b.type, pressed: b.getAttribute('aria-pressed'),
      shown: !b.hidden && b.getClientRects().length > 0})));
    assert.deepStrictEqual(await bar(), [
      {name: 'Turntable', tag: 'BUTTON', type: 'button', pressed: 'false', shown: true},
      {name: 'Record clip', tag: 'BUTTON', type: 'button', pressed: null, shown: true},
      {name: 'Record', tag: 'BUTTON', type: 'button', pressed: 'false', shown: true},
      {name: 'Save clip', tag: 'BUTTON', type: 'button', pressed: null, shown: false},
      {name: 'Share clip', tag: 'BUTTON', type: 'button', pressed: null, shown: false},
    ]);
    // (button, the keys it sends, Turntable's aria-pressed after it)
    const presses = [
      ['.clip-turntable', ['+KeyT', '-KeyT'], 'true'],
      ['.clip-turntable', ['+KeyT', '-KeyT'], 'false'],
      ['.clip-record-turn', ['+F9', '-F9'], 'false'],
      ['.clip-record', ['+ShiftLeft', '+F9', '-F9', '-ShiftLeft'], 'false'],
    ];
    for (const [button, keys, turning] of presses) {
      await page.evaluate(() => { window.sentKeys = []; });
      await page.click(`#clip-bar ${button}`);
      assert.deepStrictEqual(await page.evaluate(() => window.sentKeys), keys, `${button}: the keys`);
      assert.strictEqual(await page.$eval('#clip-bar .clip-turntable', (b) => b.getAttribute('aria-pressed')),
                         turning, `${button}: Turntable pressed`);
    }
    // The turntable on, then a walking key, which ends it in the program: the button lets go.
    await page.click('#clip-bar .clip-turntable');
    await page.keyboard.press('KeyW');
    assert.strictEqual(await page.$eval('#clip-bar .clip-turntable', (b) => b.getAttribute('aria-pressed')), 'false');
    // "Record" shows pressed while its clip runs (the program starts it on Shift+F9), and
    // lets go when the clip has ended.
    await page.click('#clip-bar .clip-record');
    await page.evaluate(() => window.vitrelle.clipStart('Vitrelle 2027-01-02 03.04.05', 64, 48));
    assert.strictEqual(await page.$eval('#clip-bar .clip-record', (b) => b.getAttribute('aria-pressed')), 'true');
    await page.evaluate(() => window.vitrelle.clipAbandon());
    assert.strictEqual(await page.$eval('#clip-bar .clip-record', (b) => b.getAttribute('aria-pressed')), 'false');
    assert.deepStrictEqual(page.log.filter((l) => l.startsWith('page error')), []);
  } finally {
    await page.close();
  }
});

// A share sheet that records what it is handed, and answers as told (window.shareAnswer:
// 'ok' or 'cancel').
function installRecorder() {
  window.shared = [];
  window.shareAnswer = 'ok';
  navigator.canShare = (data) => !!data && Array.isArray(data.files) &&
      data.files.every((f) => f.type === 'video/mp4' || f.type === 'video/webm');
  navigator.share = async (data) => {
    const files = await Promise.all((data.files || []).map(async (f) => {
      const bytes = new Uint8Array(await f.arrayBuffer());
      let s = '';
      for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return {name: f.name, type: f.type, bytes: btoa(s)};
    }));
    window.shared.push({title: data.title, url: data.url, files});
    if (window.shareAnswer === 'cancel') throw new DOMException('Share canceled', 'AbortError');
  };
}

test('Share clip hands the share sheet the clip, the title and the address; a cancelled share is no error',
     async () => {
  const page = await h.openRunningPage(run, {before: (p) => p.evaluateOnNewDocument(installRecorder)});
  try {
    assert.ok(await page.$eval('#clip-bar .clip-share', (b) => b.hidden), 'Share clip shown before any clip');
    const made = await makeClip(page, 320, 240, 12);
    assert.strictEqual(made.result.kind, 0, `the clip failed: ${made.error}`);
    assert.ok(await page.$eval('#clip-bar .clip-share', (b) => !b.hidden), 'Share clip hidden after a clip');
    const clip = await page.evaluate(async () => {
      const blob = window.vitrelle.clipBlob();
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let s = '';
      for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return {type: blob.type, bytes: btoa(s)};
    });
    await page.click('#clip-bar .clip-share');
    await h.waitFor(page, () => window.vitrelle.clips.shared.length === 1, 'the share');
    const [one] = await page.evaluate(() => window.shared);
    const origin = new URL(run.served.url).origin;
    assert.strictEqual(one.title, 'Vitrelle');
    assert.strictEqual(one.url, `${origin}/`);
    assert.strictEqual(one.files.length, 1);
    assert.strictEqual(one.files[0].name, made.result.name);
    assert.strictEqual(one.files[0].type, made.format.startsWith('mp4') ? 'video/mp4' : 'video/webm');
    assert.strictEqual(one.files[0].type, clip.type);
    assert.ok(one.files[0].bytes === clip.bytes && clip.bytes.length > 1000, 'the shared bytes are not the clip\'s');

    await page.evaluate(() => { window.shareAnswer = 'cancel'; });
    await page.click('#clip-bar .clip-share');
    await h.waitFor(page, () => window.vitrelle.clips.cancelled === 1, 'the cancelled share');
    const after = await page.evaluate(() => ({
      error: window.vitrelle.clips.error, shared: window.vitrelle.clips.shared.length,
      line: (document.getElementById('clip-status') || {}).textContent || ''}));
    assert.deepStrictEqual(after, {error: '', shared: 1, line: ''});
    await h.nextFrames(page, 3);  // the frames go on
    assert.deepStrictEqual(page.log.filter((l) => l.startsWith('page error')), []);
  } finally {
    await page.close();
  }
});
