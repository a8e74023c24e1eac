// Opens each page given in a fresh headless Chromium and prints, one line per
// page, the milliseconds to the load event and the browser's total memory in
// KiB once the page has loaded and settled: the proportional set sizes of all
// its processes, summed, so memory they share is counted once. With
// --first-use a viewer's field is then reached for, which loads its data, and
// the memory is taken once that is in. With --screenshot PATH the last page
// is pictured too.
//
//   node bench/page-load.mjs [--chromium PATH] [--first-use] [--screenshot PATH] PAGE...
//
// playwright-core comes from tests/e2e (npm ci there first).

import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { childrenKib } from './memory.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'tests', 'e2e', 'package.json'));
const { chromium } = require('playwright-core');

const args = process.argv.slice(2);
let executablePath = '/usr/bin/chromium';
let screenshot = null;
let bFirstUse = false;
const pages = [];
while (args.length > 0) {
  const arg = args.shift();
  if (arg === '--chromium') executablePath = args.shift();
  else if (arg === '--screenshot') screenshot = args.shift();
  else if (arg === '--first-use') bFirstUse = true;
  else pages.push(arg);
}

for (const [index, page] of pages.entries()) {
  const browser = await chromium.launch({
    executablePath,
    headless: true,
    args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-sync'],
  });
  const tab = await browser.newPage({ viewport: { width: 1000, height: 760 } });
  await tab.goto(pathToFileURL(page).href, { waitUntil: 'load', timeout: 600000 });
  const loadMs = await tab.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventStart);
  if (bFirstUse && (await tab.evaluate(() => document.getElementById('pv-q') !== null))) {
    await tab.focus('#pv-q');
    await tab.waitForFunction(() => document.documentElement.hasAttribute('data-pv-data'), null, { timeout: 600000 });
  }
  await tab.waitForTimeout(1500);
  // The browser's processes are all this script's descendants.
  const kib = childrenKib();
  if (screenshot && index === pages.length - 1) await tab.screenshot({ path: screenshot });
  console.log(`${Math.round(loadMs)} ${kib}`);
  await browser.close();
}
