// The page as a phone shows it, for the README: headless Chromium emulating a phone (touch,
// a phone's user agent), the page served from build-web/page, a screenshot after a few
// frames with the touch controls shown.
//
//   node tests/web/page_screenshot.js OUT.png [--size WxH] [--dpr N]
//
// Environment as for test_page.js (VITRELLE_WEB_PAGE, VITRELLE_CHROMIUM).
'use strict';

const h = require('./harness');

const USAGE = 'usage: node tests/web/page_screenshot.js OUT.png [--size WxH] [--dpr N]\n';
const PHONE_AGENT = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) ' +
  'Chrome/120.0.0.0 Mobile Safari/537.36';

function parse(argv) {
  const options = {out: null, width: 390, height: 844, dpr: 2};
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    if (a === '--help') {
      process.stdout.write(USAGE);
      process.exit(0);
    } else if (a === '--size' && /^\d+x\d+$/.test(argv[i + 1] || '')) {
      [options.width, options.height] = argv[++i].split('x').map(Number);
    } else if (a === '--dpr' && Number(argv[i + 1]) >= 1 && Number(argv[i + 1]) <= 4) {
      options.dpr = Number(argv[++i]);
    } else if (!a.startsWith('-') && !options.out) {
      options.out = a;
    } else {
      process.stderr.write(`page_screenshot: bad argument ${a}\n${USAGE}`);
      process.exit(2);
    }
  }
  if (!options.out) {
    process.stderr.write(USAGE);
    process.exit(2);
  }
  return options;
}

async function main() {
  const options = parse(process.argv.slice(2));
  const served = await h.serve(h.PAGE);
  const browser = await h.launchBrowser();
  try {
    const page = await browser.newPage();
    await page.bringToFront();
    await page.setUserAgent(PHONE_AGENT);
    await page.setViewport({width: options.width, height: options.height, deviceScaleFactor: options.dpr,
                            isMobile: true, hasTouch: true});
    await page.goto(served.url, {waitUntil: 'load'});
    await h.waitFor(page, () => window.vitrelle && window.vitrelle.state !== 'loading', 'the program to start');
    if ((await h.pageState(page)).state !== 'running') throw new Error('the program did not run');
    await h.nextFrames(page, 10);
    await page.screenshot({path: options.out});
  } finally {
    await browser.close();
    served.server.close();
  }
}

main().catch((e) => {
  process.stderr.write(`page_screenshot: ${e.message}\n`);
  process.exit(1);
});
