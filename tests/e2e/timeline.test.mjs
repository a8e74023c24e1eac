// The viewer's timeline, in headless Chromium and Firefox: in an order by a
// day the results fall under a heading per month with its count, entries
// without the day last under 日付なし; the year and month control leads to
// each month by mouse and by keys, also to one far down the results and on
// another page of the set; at a phone's width the control is one line.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { before, describe, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { gif } from './pictures.mjs';
import { browsersForTests, makeTempDir, runCli, tool } from './support.mjs';

const root = makeTempDir('pemtar-e2e-timeline-');
const configHome = path.join(root, 'config');
fs.mkdirSync(configHome);

// Update times by month, in UTC: many in one month, so a later month lies
// past the first batch of results and on the second page of the set.
const kMonths = [
  [2023, 11, 30],
  [2023, 12, 160],
  [2024, 1, 20],
  [2024, 7, 40],
];
const tree = path.join(root, 'tree');
fs.mkdirSync(tree);
const paths = [];
let n = 0;
for (const [year, month, count] of kMonths) {
  for (let k = 0; k < count; ++k, ++n) {
    const file = path.join(tree, `f${String(n).padStart(4, '0')}.txt`);
    fs.writeFileSync(file, 'x');
    const time = new Date(Date.UTC(year, month - 1, 1 + (k % 27), 12, 0, 0));
    fs.utimesSync(file, time, time);
    paths.push(file);
  }
}
const setPage = path.join(root, 'set', 'index.htm');
const result = runCli(['-q', '-o', setPage, '--names', 'name', '--updated', '--all', '--per-page', '100', '--viewer',
  ...paths], configHome, { TZ: 'UTC' });
assert.equal(result.status, 0, result.stderr);
const secondPage = path.join(root, 'set', 'index_files',
  fs.readdirSync(path.join(root, 'set', 'index_files')).find((name) => /page-2\b/.test(name) && name.endsWith('.htm')));

// A set with a page per folder: a result links its folder's page.
const albums = path.join(root, 'albums');
fs.mkdirSync(path.join(albums, 'a', 'b b'), { recursive: true });
fs.writeFileSync(path.join(albums, 'a', 'x.txt'), 'x');
fs.writeFileSync(path.join(albums, 'a', 'b b', 'y.txt'), 'y');
// Pictures in three folders, for the dialog's steps across their pages.
fs.mkdirSync(path.join(albums, 'a', 'b b', 'c'), { recursive: true });
const kPictures = [['a', 'p1.gif'], ['a/b b', 'p2.gif'], ['a/b b/c', 'p3.gif']];
for (const [folder, name] of kPictures) fs.writeFileSync(path.join(albums, folder, name), gif());
const albumsPage = path.join(root, 'albums-out', 'index.htm');
const madeAlbums = runCli(['-q', '-o', albumsPage, '--all', '--viewer', '--albums', path.join(albums, 'a')], configHome);
assert.equal(madeAlbums.status, 0, madeAlbums.stderr);
// The page of the deepest folder.
const deepestPage = path.join(root, 'albums-out', 'index_files', fs.readdirSync(path.join(root, 'albums-out', 'index_files'))
  .find((name) => name.includes('.album-') && fs.readFileSync(path.join(root, 'albums-out', 'index_files', name), 'utf8')
    .includes('p3.gif')));

const browsers = browsersForTests(root);

async function open(browser, page, onTab, hash = '') {
  await browser.open(pathToFileURL(page).href + hash, async (tab) => {
    await tab.waitFor(() => document.documentElement.hasAttribute('data-pv-ready'));
    await tab.evaluate(() => document.getElementById('pv-q').dispatchEvent(new FocusEvent('focus')));
    await tab.waitFor(() => document.documentElement.hasAttribute('data-pv-data'));
    await onTab(tab);
    assert.deepEqual(tab.errors, []);
  });
}
const choose = (tab, value) => tab.evaluate((option) => {
  const select = document.getElementById('pv-sort');
  select.value = option;
  select.dispatchEvent(new Event('input', { bubbles: true }));
  select.dispatchEvent(new Event('change', { bubbles: true }));
}, value);
const headings = (tab) => tab.evaluate(() => [...document.querySelectorAll('.pv-results .pv-month')]
  .map((h) => h.textContent));
const control = (tab) => tab.evaluate(() => {
  const nav = document.querySelector('nav[aria-label="年月"]');
  return nav && !nav.hidden ? [...nav.querySelectorAll('button')].map((b) => b.textContent) : null;
});
// The focused heading, and whether it is in view.
const focusedHeading = (tab) => tab.evaluate(() => {
  const at = document.activeElement;
  if (!at || !at.classList.contains('pv-month')) return null;
  const box = at.getBoundingClientRect();
  return { text: at.textContent, inView: box.top >= 0 && box.bottom <= window.innerHeight };
});

for (const browser of browsers) {
  describe(`the timeline in ${browser.name}`, { skip: browser.skip }, () => {
    test('groups an order by a day under months with their counts, either way, and only such an order', async () => {
      await open(browser, setPage, async (tab) => {
        await choose(tab, 'updated-asc');
        assert.deepEqual(await headings(tab), ['2023年11月30件', '2023年12月160件']);
        assert.deepEqual(await control(tab), ['11月30', '12月160', '1月20', '7月40']);
        const years = await tab.evaluate(() => [...document.querySelectorAll('nav[aria-label="年月"] .pv-year')]
          .map((y) => y.textContent));
        assert.deepEqual(years, ['2023年', '2024年']);
        await choose(tab, 'updated-desc');
        assert.deepEqual((await headings(tab))[0], '2024年7月40件');
        assert.deepEqual(await control(tab), ['7月40', '1月20', '12月160', '11月30']);
        await choose(tab, 'name-asc');
        assert.deepEqual(await headings(tab), []);
        assert.equal(await control(tab), null);
      });
    });

    test('leads to a month far down by mouse, loading it and what comes before on demand', async () => {
      await open(browser, setPage, async (tab) => {
        await choose(tab, 'updated-asc');
        await tab.click('nav[aria-label="年月"] button', 3);
        assert.deepEqual(await focusedHeading(tab), { text: '2024年7月40件', inView: true });
        // The month's own entries are all there, the ones before it on demand.
        const shown = () => tab.evaluate(() => document.querySelectorAll('.pv-results table').length);
        assert.equal(await shown(), 40);
        // Just above the month, under the bar that stays at the top.
        await tab.evaluate(() => document.querySelector('.pv-earlier').click());
        assert.equal(await shown(), 140);
        assert.deepEqual((await headings(tab)).slice(-2), ['2024年1月20件', '2024年7月40件']);
      });
    });

    test('works from the keyboard, from another page of the set', async () => {
      await open(browser, secondPage, async (tab) => {
        await choose(tab, 'updated-desc');
        await tab.evaluate(() => document.querySelector('nav[aria-label="年月"] button').focus());
        await tab.press('ArrowRight');
        await tab.press('ArrowRight');
        await tab.press('Enter');
        assert.deepEqual(await focusedHeading(tab), { text: '2023年12月160件', inView: true });
      });
    });

    test('folds into one line at a phone\'s width', async () => {
      await open(browser, setPage, async (tab) => {
        await tab.setViewport(360, 640);
        await choose(tab, 'updated-asc');
        const lines = await tab.evaluate(() => {
          const buttons = [...document.querySelectorAll('nav[aria-label="年月"] button')];
          return new Set(buttons.map((b) => Math.round(b.getBoundingClientRect().top))).size;
        });
        assert.equal(lines, 1);
      });
    });
  });

  describe(`a set with a page per folder, in ${browser.name}`, { skip: browser.skip }, () => {
    test('shows with each result its folder, linked to the folder\'s page', async () => {
      await open(browser, albumsPage, async (tab) => {
        await tab.evaluate(() => {
          const field = document.getElementById('pv-q');
          field.value = 'y.txt';
          field.dispatchEvent(new Event('input', { bubbles: true }));
        });
        await tab.waitFor(() => document.querySelectorAll('.pv-results table').length === 1);
        const link = await tab.evaluate(() => {
          const a = document.querySelector('.pv-results .pv-folder a');
          return a && { href: a.href, text: a.textContent };
        });
        assert.ok(link, 'the result names its folder');
        assert.ok(link.text.endsWith('b b/'), link.text);
        const page = fs.readFileSync(fileURLToPath(link.href), 'utf8');
        assert.match(page, /<STRONG>b b<\/STRONG>/);
        assert.match(page, /y\.txt/);
      });
    });
  });

  describe(`the picture dialog over a set with a page per folder, in ${browser.name}`, { skip: browser.skip }, () => {
    const search = (tab, text) => tab.evaluate((q) => {
      const field = document.getElementById('pv-q');
      field.value = q;
      field.dispatchEvent(new Event('input', { bubbles: true }));
    }, text);
    const inDialog = (tab) => tab.evaluate(() => [...document.querySelectorAll('[role="dialog"] .pv-name, [role="dialog"] .pv-position')]
      .map((e) => e.textContent));
    const dialogShown = (tab, bShown) =>
      tab.waitFor((shown) => document.querySelector('[role="dialog"]').checkVisibility() === shown, bShown);

    test('steps through the results, whatever folder\'s page each is on, from any page of the set', async () => {
      for (const [page, first, steps] of [[albumsPage, 0, ['ArrowRight', 'ArrowRight', 'ArrowLeft']],
        [deepestPage, 2, ['ArrowLeft', 'ArrowLeft', 'ArrowRight']]]) {
        await open(browser, page, async (tab) => {
          await search(tab, '.gif');
          await tab.waitFor(() => document.querySelectorAll('.pv-results table').length === 3);
          await tab.click('.pv-results table img', first);
          await dialogShown(tab, true);
          let at = first;
          assert.deepEqual(await inDialog(tab), [`p${at + 1}.gif`, `${at + 1} / 3`]);
          for (const key of steps) {
            await tab.press(key);
            at += key === 'ArrowRight' ? 1 : -1;
            assert.deepEqual(await inDialog(tab), [`p${at + 1}.gif`, `${at + 1} / 3`], key);
          }
          // The original shown is the picture's own file, in its own folder.
          const shown = await tab.evaluate(() => decodeURIComponent(document.querySelector('[role="dialog"] img').src));
          assert.equal(shown, decodeURIComponent(pathToFileURL(path.join(albums, ...kPictures[at])).href));
          await tab.press('Escape');
          await dialogShown(tab, false);
        });
      }
    });
  });

  describe(`entries without the day taken, in ${browser.name}`, { skip: browser.skip }, () => {
    const factsOut = path.join(root, 'facts-out', browser.name);
    before(() => {
      const factsTree = path.join(root, 'facts');
      fs.mkdirSync(factsTree, { recursive: true });
      const rows = [['a.jpg', 20240715], ['b.txt', 0], ['c.jpg', 20240702], ['d.jpg', 20231224], ['e.mp3', 0]];
      const entries = rows.map(([name, taken]) => {
        fs.writeFileSync(path.join(factsTree, name), 'x');
        return [path.join(factsTree, name), taken, 0, 0, -1].join(';');
      });
      const made = spawnSync(tool('PEMTAR_FACTS_PAGE', 'pemtar-facts-page'), [factsOut, ...entries], { encoding: 'utf8' });
      assert.equal(made.status, 0, made.stderr);
    });

    test('come last under 日付なし, either way', async () => {
      await open(browser, path.join(factsOut, 'index.htm'), async (tab) => {
        await choose(tab, 'taken-asc');
        assert.deepEqual(await headings(tab), ['2023年12月1件', '2024年7月2件', '日付なし2件']);
        await choose(tab, 'taken-desc');
        assert.deepEqual(await headings(tab), ['2024年7月2件', '2023年12月1件', '日付なし2件']);
        assert.deepEqual((await control(tab)).at(-1), '日付なし2');
      });
    });
  });
}
