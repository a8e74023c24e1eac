// The timeline's month control over a large set: a tree of pictures whose
// EXIF gives each a day taken, spread evenly over the months of 25 years
// with a few files that have none; then, in headless Chromium on the first
// page of its set, each month chosen in turn in the order by day taken,
// both ways, timed from the click to the second frame after it, with the
// month's heading focused and in view.
//
//   node bench/months.mjs make DIR [COUNT]
//   node bench/months.mjs time [--chromium PATH] PAGE
//
// Prints Markdown rows. playwright-core comes from tests/e2e (npm ci there).

import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const kYears = 25;
const kFirstYear = 2000;

// A JPEG of nothing but its EXIF, which names the day taken
// ("YYYY:MM:DD hh:mm:ss"): all the facts reader needs.
function takenJpeg(when) {
  const tiff = Buffer.alloc(64);
  tiff.write('II', 0, 'latin1');
  tiff.writeUInt16LE(42, 2);
  tiff.writeUInt32LE(8, 4);
  // IFD0: one entry, where the Exif IFD is.
  tiff.writeUInt16LE(1, 8);
  tiff.writeUInt16LE(0x8769, 10);
  tiff.writeUInt16LE(4, 12);
  tiff.writeUInt32LE(1, 14);
  tiff.writeUInt32LE(26, 18);
  // The Exif IFD: DateTimeOriginal, 20 ASCII bytes at 44.
  tiff.writeUInt16LE(1, 26);
  tiff.writeUInt16LE(0x9003, 28);
  tiff.writeUInt16LE(2, 30);
  tiff.writeUInt32LE(20, 32);
  tiff.writeUInt32LE(44, 36);
  tiff.write(`${when}\0`, 44, 'latin1');
  const exif = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const app1 = Buffer.alloc(4);
  app1.writeUInt16BE(0xffe1, 0);
  app1.writeUInt16BE(exif.length + 2, 2);
  return Buffer.concat([Buffer.from([0xff, 0xd8]), app1, exif, Buffer.from([0xff, 0xd9])]);
}

function make(dir, count) {
  const months = kYears * 12;
  for (let n = 0; n < count; ++n) {
    // Every hundredth has no day taken.
    const month = n % months;
    const year = kFirstYear + Math.floor(month / 12);
    const folder = path.join(dir, String(year));
    if (n < months) fs.mkdirSync(folder, { recursive: true });
    const name = `p${String(n).padStart(6, '0')}`;
    if (n % 100 === 99) {
      fs.writeFileSync(path.join(folder, `${name}.txt`), 'x');
      continue;
    }
    const day = 1 + (Math.floor(n / months) % 28);
    const when = `${year}:${String((month % 12) + 1).padStart(2, '0')}:${String(day).padStart(2, '0')} 12:00:00`;
    fs.writeFileSync(path.join(folder, `${name}.jpg`), takenJpeg(when));
  }
}

async function time(executablePath, source) {
  const require = createRequire(path.join(here, '..', 'tests', 'e2e', 'package.json'));
  const { chromium } = require('playwright-core');
  const browser = await chromium.launch({ executablePath, args: ['--headless', '--disable-gpu', '--no-first-run'] });
  const page = await browser.newPage({ viewport: { width: 1000, height: 760 } });
  await page.goto(pathToFileURL(source).href, { waitUntil: 'load', timeout: 120000 });
  await page.focus('#pv-q');
  await page.waitForFunction(() => document.documentElement.hasAttribute('data-pv-data'), null, { timeout: 120000 });
  const count = await page.evaluate(() => window.PemtarViewerData.entries.length);
  const rows = [];
  for (const order of ['taken-asc', 'taken-desc']) {
    await page.evaluate((value) => {
      const select = document.getElementById('pv-sort');
      select.value = value;
      select.dispatchEvent(new Event('change'));
    }, order);
    await page.waitForFunction(() => document.querySelector('nav[aria-label="年月"] button'), null, { timeout: 120000 });
    const months = await page.evaluate(() => document.querySelectorAll('nav[aria-label="年月"] button').length);
    const times = [];
    // Each month from the one before it, and once more from the far end.
    const order_ = [...Array(months).keys(), months - 1, 0];
    for (const k of order_) {
      const { ms, ok } = await page.evaluate(async (at) => {
        const button = document.querySelectorAll('nav[aria-label="年月"] button')[at];
        const start = performance.now();
        button.click();
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
        const ms = performance.now() - start;
        const heading = document.activeElement;
        const box = heading.getBoundingClientRect();
        const name = button.textContent.replace(/[0-9]+$/, '');
        const ok = heading.classList.contains('pv-month') && box.top >= 0 && box.bottom <= window.innerHeight &&
          (heading.textContent.includes(name) || name === '日付なし');
        return { ms, ok };
      }, k);
      if (!ok) throw new Error(`month ${k} of ${order} was not shown`);
      times.push(ms);
    }
    times.sort((a, b) => a - b);
    rows.push({ order, months, median: times[Math.floor(times.length / 2)], max: times[times.length - 1] });
  }
  await browser.close();
  console.log(`${count} entries`);
  console.log('| Order | Months | Median, ms | Slowest, ms |');
  console.log('|---|---:|---:|---:|');
  for (const row of rows) console.log(`| ${row.order} | ${row.months} | ${row.median.toFixed(1)} | ${row.max.toFixed(1)} |`);
}

const args = process.argv.slice(2);
const command = args.shift();
if (command === 'make' && args.length >= 1) {
  make(args[0], Number(args[1] || 200000));
} else if (command === 'time') {
  let executablePath = '/usr/bin/chromium';
  let source = null;
  while (args.length > 0) {
    const arg = args.shift();
    if (arg === '--chromium') executablePath = args.shift();
    else source = arg;
  }
  if (!source) process.exit(2);
  await time(executablePath, source);
} else {
  console.error('usage: node bench/months.mjs make DIR [COUNT] | time [--chromium PATH] PAGE');
  process.exit(2);
}
