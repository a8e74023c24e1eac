// Times the viewer as people browse, in one fresh headless browser a run:
//
//   grid PAGE EMPTY   the grid opened from the address (#view=grid): the
//                     milliseconds from the start of the navigation to the
//                     frame after its first tiles, and the browser's memory
//                     then above its memory on the EMPTY page, in KiB
//   scroll PAGE       frames a second while the grid is scrolled from top to
//                     bottom at 2400 px a second, by requestAnimationFrame,
//                     and the longest frame
//   next PAGE         the milliseconds from the key (→) to the frame that
//                     shows the next picture decoded, for each step through
//                     the dialog, a second spent on each picture
//   search PAGE TEXT  the milliseconds from each key of TEXT, typed into the
//                     empty field, to the frame after the first results
//
//   node bench/browse.mjs [--browser chromium|firefox] MEASURE ARGS...
//
// Prints one line of figures. The browsers are driven as tests/e2e drives them (npm ci there first).

import { pathToFileURL } from 'node:url';

import { launchBrowser } from '../tests/e2e/support.mjs';
import { childrenKib } from './memory.mjs';

const args = process.argv.slice(2);
let browserName = 'chromium';
if (args[0] === '--browser') {
  args.shift();
  browserName = args.shift();
}
const [measure, page, extra] = args;
if (!['grid', 'scroll', 'next', 'search'].includes(measure) || !page || (['grid', 'search'].includes(measure) && !extra)) {
  console.error('usage: node bench/browse.mjs [--browser chromium|firefox] grid PAGE EMPTY | scroll PAGE | next PAGE | search PAGE TEXT');
  process.exit(2);
}

const pause = (ms) => new Promise((done) => setTimeout(done, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const url = (file) => pathToFileURL(file).href;
// A page of thousands of pictures takes its time to its load event.
const goto = (tab, address) => tab.native.goto(address, { waitUntil: 'load', timeout: 600000 });

// Before the page's own scripts: the time of the frame after the first
// tile, from the start of the navigation.
function watchFirstTile() {
  window.benchFirstTile = new Promise((resolve) => {
    new MutationObserver((records, observer) => {
      if (!document.querySelector('.pv-tile')) return;
      observer.disconnect();
      requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now())));
    }).observe(document, { childList: true, subtree: true });
  });
}

const browser = await launchBrowser({}, browserName);
try {
  const tab = await browser.newTab();
  await tab.setViewport(1280, 800);
  const ready = () => tab.waitFor(() => document.documentElement.hasAttribute('data-pv-ready'));
  const dataIn = () => tab.waitFor(() => document.documentElement.hasAttribute('data-pv-data'));

  if (measure === 'grid') {
    await goto(tab, url(extra));
    await pause(1500);
    const emptyKib = childrenKib();
    if (tab.native.addInitScript) await tab.native.addInitScript(watchFirstTile);
    else await tab.native.evaluateOnNewDocument(watchFirstTile);
    await goto(tab, `${url(page)}#view=grid`);
    const ms = await tab.evaluate(() => window.benchFirstTile);
    await pause(2000);
    const tiles = await tab.evaluate(() => document.querySelectorAll('.pv-tile').length);
    console.log(`${Math.round(ms)} ${childrenKib() - emptyKib} ${tiles}`);
  } else if (measure === 'scroll') {
    await goto(tab, `${url(page)}#view=grid`);
    await tab.waitFor(() => document.querySelectorAll('.pv-tile').length > 0);
    await pause(1500);
    const result = await tab.evaluate(() => new Promise((resolve) => {
      const times = [];
      const speed = 2.4;  // px a millisecond
      let start = null;
      const step = (now) => {
        if (start === null) start = now;
        times.push(now);
        const end = document.documentElement.scrollHeight - innerHeight;
        window.scrollTo(0, Math.min(end, (now - start) * speed));
        // Batches of tiles come as the end nears: stop once it stays reached.
        // At most two minutes, however slow.
        const bDone = scrollY >= end && now - start > 1000 && document.querySelector('.pv-more').hidden;
        if (bDone || now - start > 120000) {
          const gaps = times.slice(1).map((time, k) => time - times[k]);
          resolve({ fps: ((times.length - 1) * 1000) / (now - start), longest: Math.max(...gaps),
            tiles: document.querySelectorAll('.pv-tile').length, seconds: (now - start) / 1000 });
        } else requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    }));
    console.log(`${result.fps.toFixed(1)} ${Math.round(result.longest)} ${result.tiles} ${result.seconds.toFixed(1)}`);
  } else if (measure === 'next') {
    await goto(tab, url(page));
    await ready();
    await tab.evaluate(() => document.querySelector('body > center > table img').click());
    await tab.waitFor(() => {
      const shown = document.querySelector('.pv-picture');
      return shown && shown.complete && shown.naturalWidth > 0;
    });
    await dataIn();
    const count = await tab.evaluate(() => Number(document.querySelector('.pv-position').textContent.split('/')[1]));
    const steps = [];
    for (let k = 1; k < count; ++k) {
      await pause(1000);
      await tab.evaluate(() => {
        window.benchShown = new Promise((resolve) => {
          const picture = document.querySelector('.pv-picture');
          const before = picture.src;
          let key = null;
          document.addEventListener('keydown', (event) => { key = event.timeStamp; }, { capture: true, once: true });
          const done = () => requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - key)));
          const check = () => {
            if (key === null || picture.src === before) return requestAnimationFrame(check);
            picture.decode().then(done, done);
          };
          check();
        });
      });
      await tab.press('ArrowRight');
      steps.push(await tab.evaluate(() => window.benchShown));
    }
    console.log(`${Math.round(median(steps))} ${Math.round(Math.max(...steps))} ${steps.length}`);
  } else {
    await goto(tab, url(page));
    await ready();
    await tab.evaluate(() => document.getElementById('pv-q').focus());
    await dataIn();
    await pause(1500);
    const keys = [];
    for (const key of extra) {
      await tab.evaluate(() => {
        window.benchShown = new Promise((resolve) => {
          const field = document.getElementById('pv-q');
          let typed = null;
          const onKey = (event) => { if (typed === null) typed = event.timeStamp; };
          field.addEventListener('keydown', onKey, true);
          field.addEventListener('input', onKey, true);
          new MutationObserver((records, observer) => {
            observer.disconnect();
            requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - typed)));
          }).observe(document.querySelector('.pv-results'), { childList: true, subtree: true, characterData: true });
        });
      });
      await tab.type(key);
      keys.push(await tab.evaluate(() => window.benchShown));
      await pause(500);
    }
    const status = await tab.evaluate(() => document.querySelector('.pv-count').textContent);
    console.log(`${keys.map(Math.round).join(' ')} | ${status}`);
  }
} finally {
  await browser.close();
}
