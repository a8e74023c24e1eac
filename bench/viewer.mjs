// Times the viewer on a page made with --viewer: the load event of a page
// cut to its first 1000 tables (as a page of a set of pages is, with the
// data file of every entry), then filters and sorts over the whole set,
// each from the event to the frame that shows its first results.
//
//   node bench/viewer.mjs [--chromium PATH] PAGE
//
// Prints Markdown rows. playwright-core comes from tests/e2e (npm ci there).

import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'tests', 'e2e', 'package.json'));
const { chromium } = require('playwright-core');

const args = process.argv.slice(2);
let executablePath = '/usr/bin/chromium';
let source = null;
while (args.length > 0) {
  const arg = args.shift();
  if (arg === '--chromium') executablePath = args.shift();
  else source = arg;
}
if (!source) {
  console.error('usage: node bench/viewer.mjs [--chromium PATH] PAGE');
  process.exit(2);
}

// The same folder, so every link of the page still resolves.
const text = fs.readFileSync(source, 'latin1');
const bodyStart = text.indexOf('<BODY>') + '<BODY>'.length;
let end = bodyStart;
for (let n = 0; n < 1000 && end >= 0; ++n) end = text.indexOf('</CENTER>\r\n', end + 1);
const cut = path.join(path.dirname(source), 'viewer-bench-cut.htm');
fs.writeFileSync(cut, text.slice(0, end + '</CENTER>\r\n'.length) + '</BODY>\r\n</HTML>\r\n', 'latin1');

const browser = await chromium.launch({ executablePath, args: ['--headless', '--disable-gpu', '--no-first-run'] });
const page = await browser.newPage({ viewport: { width: 1000, height: 760 } });
await page.goto(pathToFileURL(cut).href, { waitUntil: 'load', timeout: 120000 });
const loadMs = await page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventStart);
// The data comes on first use.
await page.focus('#pv-q');
await page.waitForFunction(() => document.documentElement.hasAttribute('data-pv-data'), null, { timeout: 120000 });
const count = await page.evaluate(() => window.PemtarViewerData.entries.length);
await page.waitForTimeout(1500);

// From the event to the second frame after it: the results are then painted.
async function timed(kind, value) {
  return page.evaluate(async ([kind, value]) => {
    const control = document.getElementById(kind === 'filter' ? 'pv-q' : 'pv-sort');
    const start = performance.now();
    control.value = value;
    control.dispatchEvent(new Event(kind === 'filter' ? 'input' : 'change'));
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    return { ms: performance.now() - start, status: document.querySelector('.pv-count').textContent };
  }, [kind, value]);
}

const rows = [];
for (const query of ['I', 'IM', 'IMG', 'img_0123', '写真', 'ｓｏｎｇ']) rows.push(['filter', query, await timed('filter', query)]);
await timed('filter', '');
for (const sort of ['name-asc', 'name-desc', 'size-desc', 'updated-asc', 'kind-asc']) rows.push(['sort', sort, await timed('sort', sort)]);
rows.push(['filter, sorted', 'song', await timed('filter', 'song')]);
await browser.close();
fs.rmSync(cut);

console.log(`load event of a page of 1000 tables with the data of ${count} entries: ${Math.round(loadMs)} ms`);
console.log('| step | input | ms | shown |');
console.log('|---|---|---|---|');
for (const [step, input, { ms, status }] of rows) console.log(`| ${step} | ${input} | ${Math.round(ms)} | ${status} |`);
