// The web page against the Linux program on the same machine, in the same run: frames per
// second of the start view at 1024x768 in headless Chromium (WebGL on SwiftShader) and of
// build/vitrelle on a private Xvfb (Mesa), their ratio; the bytes the browser downloads
// before the first frame, compressed, with the shares of code and data; the time from
// navigation to the first frame.
//
//   node bench/web/page_bench.js [--seconds N]
// Environment as the browser tests (tests/web/harness.js), whose modules it uses.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {spawn, execFileSync} = require('child_process');
const h = require('../../tests/web/harness');

const seconds = Number((process.argv.indexOf('--seconds') > 0 && process.argv[process.argv.indexOf('--seconds') + 1]) || 10);
const SIZE = [1024, 768];
// What the page loads before its first frame; the model tool's files load on a drop.
const FIRST_FRAME_FILES = (name) => !name.startsWith('vitrelle-model');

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

async function pageFigures() {
  const served = await h.serve(h.PAGE);
  const browser = await h.launchBrowser();
  try {
    const page = await browser.newPage();
    await page.setViewport({width: SIZE[0], height: SIZE[1]});
    await page.goto(served.url, {waitUntil: 'domcontentloaded'});
    let firstFrame;
    for (;;) {
      const [frames, now] = await page.evaluate(() => [window.vitrelle ? window.vitrelle.frames : 0, performance.now()]);
      if (frames > 0) { firstFrame = now; break; }
      await sleep(10);
    }
    await sleep(2000);
    const [f0, t0] = await page.evaluate(() => [window.vitrelle.frames, performance.now()]);
    await sleep(seconds * 1000);
    const [f1, t1] = await page.evaluate(() => [window.vitrelle.frames, performance.now()]);
    return {firstFrame, fps: (f1 - f0) / ((t1 - t0) / 1000)};
  } finally {
    await browser.close();
    served.server.close();
  }
}

function downloadSize() {
  let code = 0;
  let data = 0;
  let raw = 0;
  for (const name of fs.readdirSync(h.PAGE)) {
    if (!FIRST_FRAME_FILES(name)) continue;
    const bytes = fs.readFileSync(path.join(h.PAGE, name));
    const packed = zlib.gzipSync(bytes, {level: 9}).length;
    raw += bytes.length;
    if (name.endsWith('.data')) data += packed; else code += packed;
  }
  return {raw, code, data};
}

(async () => {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vitrelle-page-bench.'));
  try {
    const native = await nativeFps(tmp);
    const web = await pageFigures();
    const size = downloadSize();
    const total = size.code + size.data;
    const kb = (n) => `${(n / 1024).toFixed(0)} KB`;
    console.log(`frames per second, start view ${SIZE[0]}x${SIZE[1]}, ${seconds} s each after 2 s:`);
    console.log(`  Linux program on Xvfb  ${native.toFixed(2)}`);
    console.log(`  page in Chromium       ${web.fps.toFixed(2)}`);
    console.log(`  ratio page / native    ${(web.fps / native).toFixed(3)}`);
    console.log(`download before the first frame: ${kb(total)} gzip -9 (${kb(size.raw)} as stored); ` +
                `code ${kb(size.code)} (${((100 * size.code) / total).toFixed(0)} %), ` +
                `data ${kb(size.data)} (${((100 * size.data) / total).toFixed(0)} %)`);
    console.log(`first frame ${web.firstFrame.toFixed(0)} ms after navigation`);
  } finally {
    fs.rmSync(tmp, {recursive: true, force: true});
  }
})().catch((e) => { console.error(`page_bench: ${e.message}`); process.exit(1); });
