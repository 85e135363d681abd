// The web page against the Linux program on the same machine, in the same run: frames per
// second of the start view at 1024x768 in headless Chromium (WebGL on SwiftShader) and of
// build/vitrelle on a private Xvfb (Mesa), their ratio; the bytes the browser downloads
// before the first frame (the files it asked for before that frame, gzip -9), with the
// shares of code and data; the time from navigation to the first frame (the best and the
// middle of several loads, each in a fresh browser).
//
//   node bench/web/page_bench.js [--seconds N] [--loads N] [--baseline DIR]
// --baseline DIR: another build's page folder (e.g. the main branch's build-web/page, kept
// in a temporary folder), measured the same way in the same run, side by side.
// Environment as the browser tests (tests/web/harness.js), whose modules it uses.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {spawn, execFileSync} = require('child_process');
const h = require('../../tests/web/harness');

const option = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 && process.argv[i + 1] !== undefined ? process.argv[i + 1] : fallback;
};
const seconds = Number(option('--seconds', 10));
const loads = Number(option('--loads', 5));
const baseline = option('--baseline', null);
const SIZE = [1024, 768];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function nativeFps(tmp) {
  const shim = path.join(tmp, 'swap_count.so');
  execFileSync('cc', ['-shared', '-fPIC', '-O2', '-o', shim, path.join(__dirname, 'swap_count.c'), '-ldl']);
  const data = path.join(tmp, 'run');
  fs.cpSync(path.join(h.BUILD, 'run'), data, {recursive: true});
  const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', `${SIZE[0]}x${SIZE[1]}x24`, '-nolisten', 'tcp'],
                     {stdio: ['ignore', 'pipe', 'ignore']});
  const display = await new Promise((resolve) => xvfb.stdout.once('data', (d) => resolve(`:${String(d).trim()}`)));
  try {
    const program = spawn(path.join(h.BUILD, 'vitrelle'), [], {
      cwd: data, env: {...process.env, DISPLAY: display, LD_PRELOAD: shim, VITRELLE_SWAP_SKIP: '2',
                       WAYLAND_DISPLAY: ''}, stdio: ['ignore', 'ignore', 'pipe']});
    let err = '';
    program.stderr.on('data', (d) => { err += d; });
    await sleep((seconds + 3) * 1000);
    program.kill('SIGTERM');
    await new Promise((r) => program.once('exit', r));
    const m = /swaps (\d+) in ([0-9.]+) s/.exec(err);
    if (!m) throw new Error(`the program gave no count: ${err}`);
    return Number(m[1]) / Number(m[2]);
  } finally {
    xvfb.kill('SIGTERM');
  }
}

// One load of the page in folder `dir` in a fresh browser: the time of its first frame
// after navigation (seen from inside the page), the files it asked for before that
// frame and, when fpsSeconds is given, the frame rate after it.
async function pageLoad(dir, fpsSeconds) {
  const served = await h.serve(dir);
  const browser = await h.launchBrowser();
  try {
    const page = await browser.newPage();
    await page.setViewport({width: SIZE[0], height: SIZE[1]});
    await page.evaluateOnNewDocument(() => {
      const watch = () => {
        if (window.vitrelle && window.vitrelle.frames > 0) window.firstFrameAt = performance.now();
        else setTimeout(watch, 0);
      };
      watch();
    });
    await page.goto(served.url, {waitUntil: 'domcontentloaded'});
    let first;
    while (!(first = await page.evaluate(() => window.firstFrameAt))) await sleep(10);
    const files = await page.evaluate((t) => performance.getEntriesByType('resource')
      .filter((e) => e.startTime < t && e.name.startsWith(location.origin + '/'))
      .map((e) => new URL(e.name).pathname.slice(1)).filter((name) => name !== ''), first);
    files.push('index.html');
    let fps = null;
    if (fpsSeconds) {
      await sleep(2000);
      const [f0, t0] = await page.evaluate(() => [window.vitrelle.frames, performance.now()]);
      await sleep(fpsSeconds * 1000);
      const [f1, t1] = await page.evaluate(() => [window.vitrelle.frames, performance.now()]);
      fps = (f1 - f0) / ((t1 - t0) / 1000);
    }
    return {firstFrame: first, files: [...new Set(files)].sort(), fps};
  } finally {
    await browser.close();
    served.server.close();
  }
}

// The files' sizes as gzip -9 packs them, code and data apart.
function downloadSize(dir, files) {
  let code = 0;
  let data = 0;
  let raw = 0;
  for (const name of files) {
    const bytes = fs.readFileSync(path.join(dir, name));
    const packed = zlib.gzipSync(bytes, {level: 9}).length;
    raw += bytes.length;
    if (name.endsWith('.data')) data += packed; else code += packed;
  }
  return {raw, code, data};
}

// Several loads of each page, taken in turns so that both meet the same machine.
async function pages(list) {
  const out = list.map(([label, dir]) => ({label, dir, times: [], files: null, fps: null}));
  for (let i = 0; i < loads; ++i) {
    for (const p of out) {
      const got = await pageLoad(p.dir, i === loads - 1 ? seconds : 0);
      p.times.push(got.firstFrame);
      p.files = p.files || got.files;
      if (got.fps !== null) p.fps = got.fps;
    }
  }
  return out;
}

(async () => {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vitrelle-page-bench.'));
  try {
    const native = await nativeFps(tmp);
    const list = [['this page', h.PAGE]];
    if (baseline) list.push(['baseline', path.resolve(baseline)]);
    const measured = await pages(list);
    const kb = (n) => `${(n / 1024).toFixed(0)} KB`;
    console.log(`frames per second, start view ${SIZE[0]}x${SIZE[1]}, ${seconds} s each after 2 s:`);
    console.log(`  Linux program on Xvfb  ${native.toFixed(2)}`);
    for (const p of measured) {
      console.log(`  ${(p.label + ' in Chromium').padEnd(22)} ${p.fps.toFixed(2)} (ratio to native ${(p.fps / native).toFixed(3)})`);
    }
    for (const p of measured) {
      const size = downloadSize(p.dir, p.files);
      const total = size.code + size.data;
      const times = [...p.times].sort((a, b) => a - b);
      console.log(`${p.label} (${p.dir}):`);
      console.log(`  download before the first frame: ${kb(total)} gzip -9 (${kb(size.raw)} as stored); ` +
                  `code ${kb(size.code)} (${((100 * size.code) / total).toFixed(0)} %), ` +
                  `data ${kb(size.data)} (${((100 * size.data) / total).toFixed(0)} %)`);
      console.log(`    files: ${p.files.join(' ')}`);
      console.log(`  first frame after navigation, ${loads} loads: best ${times[0].toFixed(0)} ms, ` +
                  `middle ${times[Math.floor(times.length / 2)].toFixed(0)} ms, worst ${times[times.length - 1].toFixed(0)} ms`);
    }
  } finally {
    fs.rmSync(tmp, {recursive: true, force: true});
  }
})().catch((e) => { console.error(`page_bench: ${e.message}`); process.exit(1); });
