// The viewer of a page made with --viewer, in headless Chromium and Firefox: filter,
// sort, the address, the picture dialog, dark mode, and the plain page with
// scripts off. The set is two pages of 100, so the features that reach
// across pages are checked across a page boundary: plain files fill the
// first page between the files the checks look at.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { before, describe, test } from 'node:test';
import { setTimeout as delay } from 'node:timers/promises';
import { pathToFileURL } from 'node:url';

import { bmp, gif, jpeg } from './pictures.mjs';
import { wave } from './sounds.mjs';
import { bBrowserFreeChecks, browserForTests, browsersForTests, makeTempDir, runCli, runTidy, tool } from './support.mjs';

const root = makeTempDir('pemtar-e2e-viewer-');
const configHome = path.join(root, 'config');
const tree = path.join(root, 'tree');
const out = path.join(root, 'out');
fs.mkdirSync(configHome);
fs.mkdirSync(path.join(tree, 'sub'), { recursive: true });
fs.mkdirSync(out);

// In the list's order; sizes and update times all differ.
const kFiles = [
  { name: 'file10.jpg', content: jpeg(), kind: 0 },
  { name: 'notes.txt', content: Buffer.alloc(5000, 0x41), kind: 3 },
  { name: 'File1.gif', content: gif(), kind: 0 },
  { name: 'song.mp3', content: Buffer.alloc(3000, 1), kind: 1 },
  { name: 'ｆｉｌｅ３.bmp', content: bmp(), kind: 0 },
  { name: 'clip.mov', content: Buffer.alloc(7000, 2), kind: 2 },
  { name: 'sub/file2.jpg', content: Buffer.concat([jpeg(), Buffer.alloc(40)]), kind: 0 },
  { name: 'sub/ﾌｧｲﾙ.gif', content: gif(12, 4), kind: 0 },
  // A leading zero counts for nothing in the order: file02 comes by file2.
  { name: 'sub/file02.txt', content: Buffer.alloc(10, 3), kind: 3 },
  // The data holds names in strings: a quote or a backslash must not end one.
  { name: 'sub/q"\\.gif', content: gif(6, 6), kind: 0 },
  // Kana for the search: hiragana and katakana are one, and the marks of
  // voiced sounds count only where the user typed one.
  { name: 'sub/サクラ.txt', content: Buffer.alloc(11, 4), kind: 3 },
  { name: 'sub/ばら.txt', content: Buffer.alloc(12, 5), kind: 3 },
];
const kNatural = ['clip.mov', 'File1.gif', 'file2.jpg', 'file02.txt', 'ｆｉｌｅ３.bmp', 'file10.jpg', 'notes.txt',
  'q"\\.gif', 'song.mp3', 'サクラ.txt', 'ばら.txt', 'ﾌｧｲﾙ.gif'];
// How many of kFiles the first of the two pages holds, before the filler.
const kFirstPage = 4;
const kPerPage = 100;
const kFiller = kPerPage - kFirstPage;
// The entries in the list's order: kFiles cut by the filler.
const fillerName = (k) => `pad${String(k + 1).padStart(3, '0')}.txt`;
const listed = [
  ...kFiles.slice(0, kFirstPage),
  ...Array.from({ length: kFiller }, (_, k) => ({ name: `pad/${fillerName(k)}`, content: Buffer.alloc(k + 1, 0x42), kind: 3 })),
  ...kFiles.slice(kFirstPage),
];
fs.mkdirSync(path.join(tree, 'pad'));
// Where kFiles[i] stands in the set.
const entryOf = (i) => (i < kFirstPage ? i : i + kFiller);

const allPaths = listed.map((file, i) => {
  const full = path.join(tree, file.name);
  fs.writeFileSync(full, file.content);
  const time = new Date(Date.UTC(2020, 0, 1 + ((i * 5) % 8), 12, 0, i));
  fs.utimesSync(full, time, time);
  return full;
});
const paths = kFiles.map((file, i) => allPaths[entryOf(i)]);
const base = (file) => path.basename(file.name);

function makePage(pagePath, options) {
  const result = runCli(
    ['-q', '-o', pagePath, '--names', 'name', '--size', '--created', '--updated', '--all', '--per-page',
      String(kPerPage), ...options, ...allPaths],
    configHome,
  );
  assert.equal(result.status, 0, `pemtar-cli failed:\n${result.stderr}`);
}

const pagePath = path.join(out, 'index.htm');
// The second page of the set as it is now: each run writes a new generation.
function secondPath() {
  const folder = path.join(out, 'index_files');
  const name = fs.readdirSync(folder).find((each) => /^index\.htm\.page-2\.g[0-9]+\.htm$/.test(each));
  assert.ok(name, 'no second page');
  return path.join(folder, name);
}
// At the same depth and with the same name, so the links are the same.
const plainPath = path.join(root, 'plain', 'index.htm');
makePage(plainPath, ['--no-viewer']);
makePage(pagePath, ['--viewer']);
const wholePage = fs.readFileSync(pagePath);

const browsers = browsersForTests(root);

// The data is loaded on first use; `bLoad` has it loaded before `onTab`,
// as it would be once the user reached for a control.
async function open(browser, pagePathOrUrl, onTab, hash = '', bLoad = true) {
  await browser.open(pathToFileURL(pagePathOrUrl).href + hash, async (tab) => {
    await viewerReady(tab);
    if (bLoad) {
      await tab.evaluate(() => document.getElementById('pv-q').dispatchEvent(new FocusEvent('focus')));
      await dataLoaded(tab);
    }
    await onTab(tab);
    assert.deepEqual(tab.errors, []);
    const outside = (await tab.requested()).filter((url) => !url.startsWith('file://'));
    assert.deepEqual(outside, [], 'only the page and its files are asked for');
  });
}

const viewerReady = (tab) => tab.waitFor(() => document.documentElement.hasAttribute('data-pv-ready'));
const dataLoaded = (tab) => tab.waitFor(() => document.documentElement.hasAttribute('data-pv-data'));
const resultNames = (tab) => tab.evaluate(() =>
  [...document.querySelectorAll('.pv-results table')].map((table) => table.rows[1].cells[0].textContent));
const pageShown = (tab) => tab.evaluate(() => getComputedStyle(document.querySelector('body > center')).display !== 'none');
const textOf = (tab, selector) => tab.evaluate((found) => document.querySelector(found).textContent, selector);
const valueOf = (tab, selector) => tab.evaluate((found) => document.querySelector(found).value, selector);
const sortValues = (tab) => tab.evaluate(() => [...document.querySelectorAll('#pv-sort option')].map((o) => o.value));
const focusedId = (tab) => tab.evaluate(() => document.activeElement.id);
// A control's new value, told as the browser tells a user's edit.
const fill = (tab, selector, value) => tab.evaluate(([found, text]) => {
  const field = document.querySelector(found);
  field.focus();
  field.value = text;
  field.dispatchEvent(new Event('input', { bubbles: true }));
}, [selector, value]);
const choose = (tab, selector, value) => tab.evaluate(([found, option]) => {
  const select = document.querySelector(found);
  select.value = option;
  select.dispatchEvent(new Event('input', { bubbles: true }));
  select.dispatchEvent(new Event('change', { bubbles: true }));
}, [selector, value]);
const dialogShown = (tab, bShown) =>
  tab.waitFor((shown) => document.querySelector('[role="dialog"]').checkVisibility() === shown, bShown);

describe('a page with the viewer', () => {
  test('has the code page, its files in the companion folder, and no tidy errors', { skip: !bBrowserFreeChecks }, () => {
    const text = wholePage.toString('latin1');
    assert.match(text, /<META http-equiv="Content-Type" content="text\/html; charset=Shift_JIS">\r\n/);
    assert.match(text, /<LINK rel="stylesheet" type="text\/css" href="index_files\/[0-9a-f]{32}\.css">/);
    // The page's list is named after the page's folder and the page.
    const listName = fs.readdirSync(path.join(out, 'index_files')).find(
      (name) => name.startsWith('.pemtar-uses-') && name.endsWith('-index.htm'));
    assert.ok(listName, 'the page keeps a list of what it uses');
    const uses = fs.readFileSync(path.join(out, 'index_files', listName), 'utf8');
    const dataName = text.match(/data-pemtar-data="([0-9a-f]{32}\.js)"/)[1];
    for (const name of [...text.match(/index_files\/[0-9a-f]{32}\.(css|js)/g), dataName]) {
      assert.ok(uses.includes(path.basename(name)), `${name} is in the page's uses`);
    }
    const { status, report } = runTidy(pagePath, 'cp932');
    assert.ok(status === 0 || status === 1, `tidy exited ${status}:\n${report}`);
  });

  for (const browser of browsers) {
    describe(`in ${browser.name}`, { skip: browser.skip }, () => {
      // Firefox takes its colour scheme only at its start.
      const dark = browserForTests(null, browser.name, { colourScheme: 'dark' });

      test('loads the data only on first use, and the first keys are not lost', async () => {
        await open(browser, pagePath, async (tab) => {
          await delay(300);
          assert.equal(await tab.evaluate(() => window.PemtarViewerData), undefined);
          assert.equal(await tab.evaluate(() => document.getElementById('pv-q').checkVisibility()), true);
          await tab.press('/');
          await tab.type('song');
          await tab.waitFor(() => document.querySelectorAll('.pv-results table').length > 0);
          assert.deepEqual(await resultNames(tab), ['song.mp3']);
          assert.equal(await textOf(tab, '.pv-count'), `${listed.length}件中 1件が一致`);
        }, '', false);
      });

      test('filters the whole set across pages, full-width and half-width alike, with the count', async () => {
        await open(browser, pagePath, async (tab) => {
          await tab.press('/');
          assert.equal(await focusedId(tab), 'pv-q');
          await tab.type('ＦＩＬＥ');
          const expected = kFiles.map(base).filter((name) => name.normalize('NFKC').toLowerCase().includes('file'));
          assert.deepEqual((await resultNames(tab)).sort(), expected.sort());
          assert.ok(expected.some((name) => kFiles.findIndex((f) => base(f) === name) >= kFirstPage));
          assert.equal(await textOf(tab, '.pv-count'), `${listed.length}件中 ${expected.length}件が一致`);
          assert.equal(await pageShown(tab), false);
          await fill(tab, '#pv-q', 'ﾌｧｲﾙ');
          assert.deepEqual(await resultNames(tab), ['ﾌｧｲﾙ.gif']);
          await fill(tab, '#pv-q', 'ファイル');
          assert.deepEqual(await resultNames(tab), ['ﾌｧｲﾙ.gif']);
          await fill(tab, '#pv-q', '"\\');
          assert.deepEqual(await resultNames(tab), ['q"\\.gif']);
          await fill(tab, '#pv-q', '');
          assert.equal(await tab.evaluate(() => document.querySelectorAll('.pv-results table').length), 0);
          assert.equal(await pageShown(tab), true);
        });
      });

      test('sorts the whole set in every order, names in natural order', async () => {
        await open(browser, secondPath(), async (tab) => {
          const values = await sortValues(tab);
          assert.deepEqual(values, ['', 'name-asc', 'name-desc', 'size-asc', 'size-desc', 'created-asc', 'created-desc',
            'updated-asc', 'updated-desc', 'kind-asc', 'kind-desc']);
          const entries = await tab.evaluate(() => window.PemtarViewerData.entries);
          const stats = allPaths.map((p) => fs.statSync(p));
          const byKey = (key, sign) => listed.map((f, i) => i)
            .sort((a, b) => sign * (key(a) - key(b)) || a - b).map((i) => base(listed[i]));
          // The filler's names fall between notes.txt and song.mp3.
          const padAt = kNatural.indexOf('notes.txt') + 1;
          const naturalNames = [...kNatural.slice(0, padAt), ...listed.filter((f) => f.name.startsWith('pad/')).map(base),
            ...kNatural.slice(padAt)];
          const natural = (i) => naturalNames.indexOf(base(listed[i]));
          const expected = {
            'name-asc': naturalNames,
            'name-desc': [...naturalNames].reverse(),
            'size-asc': byKey((i) => stats[i].size, 1),
            'size-desc': byKey((i) => stats[i].size, -1),
            'created-asc': byKey((i) => entries[i][4], 1),
            'created-desc': byKey((i) => entries[i][4], -1),
            'updated-asc': byKey((i) => Math.floor(stats[i].mtimeMs / 1000), 1),
            'updated-desc': byKey((i) => Math.floor(stats[i].mtimeMs / 1000), -1),
            'kind-asc': byKey((i) => listed[i].kind * 1000 + natural(i), 1),
            'kind-desc': byKey((i) => listed[i].kind * 1000 + natural(i), -1),
          };
          // Results come a page's worth at a time.
          assert.equal(await tab.evaluate(() => document.querySelector('#pv-sort').selectedOptions[0].textContent),
            'ページの順', 'the page\'s own order is shown until another is chosen');
          for (const value of values.slice(1)) {
            await choose(tab, '#pv-sort', value);
            assert.deepEqual(await resultNames(tab), expected[value].slice(0, kPerPage), value);
          }
          assert.equal(await textOf(tab, '.pv-more'), `さらに表示（残り${listed.length - kPerPage}件）`);
          const moreHidden = () => tab.evaluate(() => document.querySelector('.pv-more').hidden);
          assert.equal(await moreHidden(), false);
          await tab.click('.pv-more');
          assert.deepEqual(await resultNames(tab), expected[values[values.length - 1]]);
          assert.equal(await moreHidden(), true, 'nothing more to show');
          await fill(tab, '#pv-q', 'file');
          assert.deepEqual(await resultNames(tab), ['file02.txt', 'file10.jpg', 'ｆｉｌｅ３.bmp', 'file2.jpg', 'File1.gif']);
          assert.equal(await moreHidden(), true);
        });
      });

      test('keeps the search and the order in the address, and Back goes back', async () => {
        await open(browser, pagePath, async (tab) => {
          await fill(tab, '#pv-q', 'fi');
          await tab.type('le');
          await choose(tab, '#pv-sort', 'name-desc');
          assert.equal(new URL(tab.url()).hash, '#q=file&sort=name-desc');
          await tab.reload();
          // A search in the address loads the data at once.
          await dataLoaded(tab);
          assert.equal(await valueOf(tab, '#pv-q'), 'file');
          assert.equal(await valueOf(tab, '#pv-sort'), 'name-desc');
          assert.deepEqual(await resultNames(tab), ['file10.jpg', 'ｆｉｌｅ３.bmp', 'file02.txt', 'file2.jpg', 'File1.gif']);
          await tab.back();
          await tab.waitFor(() => document.querySelector('#pv-sort').value === '');
          assert.equal(await valueOf(tab, '#pv-q'), 'file');
          await tab.back();
          await tab.waitFor(() => document.querySelector('#pv-q').value === '');
          assert.equal(await pageShown(tab), true);
        });
      });

      test('opens the original over the page, and the keys move across the page boundary', async () => {
        await open(browser, pagePath, async (tab) => {
          const pictures = kFiles.map((f, i) => i).filter((i) => kFiles[i].kind === 0);
          const lastOnFirst = pictures.filter((i) => i < kFirstPage).pop();
          assert.equal(await tab.evaluate(() => document.querySelectorAll('body > center > table').length), kPerPage);
          // Only some tables have a picture: the nth table's is found among them.
          const kPictures = 'body > center > table img';
          const pictureOf = (n) => tab.evaluate(([found, k]) => [...document.querySelectorAll(found)]
            .indexOf(document.querySelectorAll('body > center > table')[k].querySelector('img')), [kPictures, n]);
          await tab.click(kPictures, await pictureOf(lastOnFirst));
          await dialogShown(tab, true);
          const shown = () => tab.evaluate(() => decodeURIComponent(document.querySelector('[role="dialog"] img').src));
          const inDialog = (selector) => textOf(tab, `[role="dialog"] ${selector}`);
          const at = (n) => `${pictures.indexOf(n) + 1} / ${pictures.length}`;
          assert.equal(await shown(), decodeURIComponent(pathToFileURL(paths[lastOnFirst]).href));
          assert.equal(await inDialog('.pv-position'), at(lastOnFirst));
          await tab.press('ArrowRight');
          const firstOnSecond = pictures.find((i) => i >= kFirstPage);
          assert.equal(await shown(), decodeURIComponent(pathToFileURL(paths[firstOnSecond]).href));
          assert.equal(await inDialog('.pv-name'), base(kFiles[firstOnSecond]));
          await tab.evaluate(() => document.querySelector('[role="dialog"] img').decode());
          await tab.press('ArrowLeft');
          assert.equal(await inDialog('.pv-position'), at(lastOnFirst));
          await tab.press('Escape');
          await dialogShown(tab, false);
          await tab.click(kPictures, await pictureOf(0));
          await dialogShown(tab, true);
          await tab.clickAt(5, 5);
          await dialogShown(tab, false);

          // Ctrl-click is the browser's: the original in a tab of its own.
          const opened = await tab.openedInTab(kPictures, await pictureOf(0));
          assert.equal(decodeURIComponent(opened), decodeURIComponent(pathToFileURL(paths[0]).href));
          assert.equal(await tab.evaluate(() => document.querySelector('[role="dialog"]').checkVisibility()), false);
        });
      });

      test('opens from page 2, stops at the last picture, and keeps the focus in the dialog both ways', async () => {
        await open(browser, secondPath(), async (tab) => {
          const pictures = kFiles.map((f, i) => i).filter((i) => kFiles[i].kind === 0);
          const firstOnSecond = pictures.find((i) => i >= kFirstPage);
          const lastOnFirst = pictures.filter((i) => i < kFirstPage).pop();
          const shownName = () => textOf(tab, '[role="dialog"] .pv-name');
          const position = () => textOf(tab, '[role="dialog"] .pv-position');
          const at = (n) => `${pictures.indexOf(n) + 1} / ${pictures.length}`;
          // Page 2's own tables: the entry's table is found by its place in the set.
          await tab.evaluate((k) => document.querySelectorAll('body > center > table')[k].querySelector('img').click(),
            entryOf(firstOnSecond) - kPerPage);
          await dialogShown(tab, true);
          assert.equal(await shownName(), base(kFiles[firstOnSecond]));
          assert.equal(await position(), at(firstOnSecond));
          await tab.press('ArrowLeft');
          assert.equal(await shownName(), base(kFiles[lastOnFirst]), 'back across to page 1');
          for (let k = 0; k <= pictures.length; ++k) await tab.press('ArrowRight');
          const last = pictures[pictures.length - 1];
          assert.equal(await position(), at(last), '→ on the last picture stays there');
          assert.equal(await shownName(), base(kFiles[last]));
          const focused = () => tab.evaluate(() => document.activeElement.getAttribute('aria-label') ||
            document.activeElement.textContent);
          assert.equal(await focused(), '閉じる');
          // The next button is off at the last picture, and Tab passes it by.
          for (const [key, expected] of [['Shift+Tab', '元のファイル'], ['Shift+Tab', 'スライドショー'],
            ['Tab', '元のファイル'], ['Tab', '閉じる'], ['Tab', '前の画像'], ['Tab', 'スライドショー'],
            ['Shift+Tab', '前の画像']]) {
            await tab.press(key);
            assert.equal(await focused(), expected, key);
          }
        });
      });

      test('takes only known values from the address, and the search still works', async () => {
        const rows = [
          { hash: '#sort=__proto__', q: '', sort: '' },
          { hash: '#sort=constructor', q: '', sort: '' },
          { hash: '#sort=toString&q=file1', q: 'file1', sort: '', names: ['file10.jpg', 'File1.gif'] },
          // Bytes that are not UTF-8 read as the address's parser reads them.
          { hash: '#q=%E0%A4%A&sort=hasOwnProperty', q: new URLSearchParams('q=%E0%A4%A').get('q'), sort: '', names: [] },
          { hash: '#q=__proto__&sort=valueOf', q: '__proto__', sort: '', names: [] },
          { hash: '#q=%3Cimg%20src%3Dx%20onerror%3Dthrow(1)%3E&sort=name-asc', q: '<img src=x onerror=throw(1)>',
            sort: 'name-asc', names: [] },
        ];
        for (const row of rows) {
          await open(browser, pagePath, async (tab) => {
            assert.equal(await valueOf(tab, '#pv-q'), row.q, row.hash);
            assert.equal(await valueOf(tab, '#pv-sort'), row.sort, row.hash);
            if (row.names) assert.deepEqual(await resultNames(tab), row.names, row.hash);
            await fill(tab, '#pv-q', 'song');
            assert.deepEqual(await resultNames(tab), ['song.mp3'], row.hash);
          }, row.hash);
        }
      });

      test('searches the folder path and kana as people type them, and shows each result\'s folder', async () => {
        await open(browser, pagePath, async (tab) => {
          const inSub = kFiles.filter((f) => f.name.startsWith('sub/')).map(base);
          const rows = [
            ['sub', inSub],
            ['sub/file', ['file2.jpg', 'file02.txt']],
            ['さくら', ['サクラ.txt']],
            ['ｻｸﾗ', ['サクラ.txt']],
            ['はら', ['ばら.txt']],
            ['ハラ', ['ばら.txt']],
            ['バラ', ['ばら.txt']],
            ['ぱら', []],
          ];
          for (const [query, names] of rows) {
            await fill(tab, '#pv-q', query);
            assert.deepEqual(await resultNames(tab), names, query);
          }
          await fill(tab, '#pv-q', 'file2');
          const folders = await tab.evaluate(() => [...document.querySelectorAll('.pv-results .pv-folder')]
            .map((line) => line.textContent));
          assert.deepEqual(folders, ['tree/sub/']);
        });
      });

      test('shows a grid by mouse and keys, kept in the address and remembered', async () => {
        await open(browser, pagePath, async (tab) => {
          try {
            await gridChecks(tab);
          } finally {
            // The other checks look at the list.
            await tab.evaluate(() => localStorage.removeItem('pemtar-viewer-view'));
          }
        });
      });
      async function gridChecks(tab) {
        {
          await tab.click('.pv-views button[data-view="grid"]');
          await tab.waitFor(() => document.querySelectorAll('.pv-tile').length > 0);
          assert.match(new URL(tab.url()).hash, /view=grid/);
          const tiles = () => tab.evaluate(() => [...document.querySelectorAll('.pv-tile')].map((tile) =>
            tile.querySelector('.pv-tile-name').textContent));
          assert.deepEqual(await tiles(), listed.slice(0, kPerPage).map(base), 'the page\'s own entries');
          assert.equal(await pageShown(tab), false);
          // A search shows tiles too.
          await fill(tab, '#pv-q', 'file1');
          assert.deepEqual(await tiles(), ['file10.jpg', 'File1.gif']);
          await fill(tab, '#pv-q', '');
          // Arrow keys move between tiles; Enter opens a picture's.
          const columns = await tab.evaluate(() => {
            const all = [...document.querySelectorAll('.pv-tile')];
            return all.filter((tile) => tile.offsetTop === all[0].offsetTop).length;
          });
          assert.ok(columns >= 3, `${columns} across`);
          await tab.evaluate(() => document.querySelector('.pv-tile').focus());
          const focusedTile = () => tab.evaluate(() => [...document.querySelectorAll('.pv-tile')].indexOf(document.activeElement));
          await tab.press('ArrowRight');
          assert.equal(await focusedTile(), 1);
          await tab.press('ArrowDown');
          assert.equal(await focusedTile(), 1 + columns);
          await tab.press('ArrowUp');
          await tab.press('ArrowRight');
          assert.equal(await focusedTile(), 2);
          await tab.press('Enter');
          await dialogShown(tab, true);
          assert.equal(await textOf(tab, '[role="dialog"] .pv-name'), base(kFiles[2]));
          await tab.press('Escape');
          await dialogShown(tab, false);
          assert.equal(await focusedTile(), 2, 'closing goes back to the tile');
          // Remembered for the next visit without the address.
          await tab.goto(pathToFileURL(pagePath).href);
          await tab.waitFor(() => document.querySelectorAll('.pv-tile').length > 0);
          await tab.click('.pv-views button[data-view="list"]');
          await tab.waitFor(() => document.querySelectorAll('.pv-tile').length === 0);
          assert.equal(await pageShown(tab), true);
        }
      }

      test('zooms, runs a slideshow, tells the picture\'s facts and links the original', async () => {
        await open(browser, pagePath, async (tab) => {
          await tab.evaluate(() => document.querySelector('body > center > table img').click());
          await dialogShown(tab, true);
          const scale = () => tab.evaluate(() => {
            const matrix = getComputedStyle(document.querySelector('.pv-picture')).transform;
            return matrix === 'none' ? 1 : Number(matrix.split('(')[1].split(',')[0]);
          });
          await tab.press('+');
          assert.ok(await scale() > 1, 'zoomed in');
          await tab.press('-');
          assert.equal(await scale(), 1);
          await tab.evaluate(() => document.querySelector('.pv-picture').dispatchEvent(
            new WheelEvent('wheel', { deltaY: -100, bubbles: true, cancelable: true })));
          assert.ok(await scale() > 1, 'the wheel zooms');
          await tab.evaluate(() => document.querySelector('.pv-picture').dispatchEvent(
            new MouseEvent('dblclick', { bubbles: true })));
          assert.equal(await scale(), 1, 'a double click zooms back');
          const info = await textOf(tab, '[role="dialog"] .pv-info');
          assert.match(info, /^tree\/　サイズ：\d+k$/);
          const link = await tab.evaluate(() => {
            const a = document.querySelector('[role="dialog"] .pv-original');
            return { href: decodeURIComponent(a.href), download: a.hasAttribute('download') };
          });
          assert.deepEqual(link, { href: decodeURIComponent(pathToFileURL(paths[0]).href), download: true });
          await tab.click('[role="dialog"] .pv-slides');
          await tab.waitFor(() => document.querySelector('.pv-position').textContent.startsWith('2 /'), undefined);
          await tab.press(' ');
          assert.equal(await tab.evaluate(() => document.querySelector('.pv-slides').getAttribute('aria-pressed')), 'false');
          await tab.press(' ');
          assert.equal(await tab.evaluate(() => document.querySelector('.pv-slides').getAttribute('aria-pressed')), 'true');
          await tab.press('Escape');
        });
      });

      test('swipes step through the pictures, and never leave the page', async () => {
        await open(browser, pagePath, async (tab) => {
          const length = await tab.evaluate(() => history.length);
          await tab.evaluate(() => document.querySelector('body > center > table img').click());
          await dialogShown(tab, true);
          const position = () => textOf(tab, '[role="dialog"] .pv-position');
          await tab.swipe(600, 300, 200, 310);
          await tab.waitFor(() => document.querySelector('.pv-position').textContent.startsWith('2 /'));
          await tab.swipe(200, 300, 700, 290);
          await tab.waitFor(() => document.querySelector('.pv-position').textContent.startsWith('1 /'));
          // A right swipe on the first picture is where a browser would go Back.
          await tab.swipe(100, 300, 800, 300);
          await delay(300);
          assert.match(await position(), /^1 \//);
          assert.equal(await tab.evaluate(() => history.length), length);
          assert.equal(tab.url(), pathToFileURL(pagePath).href);
          assert.equal(await tab.evaluate(() => getComputedStyle(document.querySelector('.pv-dialog')).touchAction), 'none');
        });
      });

      test('closing leaves the page at the entry last shown, on its own page of the set', async () => {
        await open(browser, pagePath, async (tab) => {
          const pictures = kFiles.map((f, i) => i).filter((i) => kFiles[i].kind === 0);
          const lastOnFirst = pictures.filter((i) => i < kFirstPage).pop();
          const firstOnSecond = pictures.find((i) => i >= kFirstPage);
          await tab.evaluate((k) => document.querySelectorAll('body > center > table')[k].querySelector('img').click(),
            lastOnFirst);
          await dialogShown(tab, true);
          await tab.press('ArrowRight');
          await tab.navigates(() => tab.press('Escape'));
          assert.ok(tab.url().split('#')[0] === pathToFileURL(secondPath()).href, tab.url());
          assert.equal(new URL(tab.url()).hash, `#entry=${entryOf(firstOnSecond)}`);
          await viewerReady(tab);
          await dataLoaded(tab);
          await tab.waitFor((k) => {
            const box = document.querySelectorAll('body > center > table')[k].getBoundingClientRect();
            return box.top >= 0 && box.bottom <= innerHeight;
          }, entryOf(firstOnSecond) - kPerPage);
          // On the page it was opened from, the focus goes to the entry last shown.
          await tab.evaluate(() => document.querySelector('body > center > table img').click());
          await dialogShown(tab, true);
          await tab.press('ArrowRight');
          await tab.press('Escape');
          await dialogShown(tab, false);
          assert.equal(await tab.evaluate(() => document.activeElement.closest('table') ===
            document.querySelectorAll('body > center > table')[2]), true);
        });
      });

      test('follows a dark setting, with the kind colours as borders', async () => {
        await open(dark, pagePath, async (tab) => {
          const looks = await tab.evaluate(() => {
            const table = document.querySelector('body > center > table');
            return {
              body: getComputedStyle(document.body).backgroundColor,
              text: getComputedStyle(document.body).color,
              cell: getComputedStyle(table.rows[0].cells[0]).backgroundColor,
              border: getComputedStyle(table).borderTopColor,
            };
          });
          assert.deepEqual(looks, { body: 'rgb(18, 18, 18)', text: 'rgb(228, 228, 228)', cell: 'rgb(31, 31, 31)',
            border: 'rgb(122, 150, 255)' });
        });
        await open(browser, pagePath, async (tab) => {
          assert.equal(await tab.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgba(0, 0, 0, 0)');
        });
      });

      test('has labelled controls the keyboard reaches, and fits a phone', async () => {
        await open(browser, pagePath, async (tab) => {
          await tab.setViewport(360, 640);
          assert.ok(await tab.evaluate(() => document.documentElement.scrollWidth <= 360));
          const labels = await tab.evaluate(() => [...document.querySelectorAll('.pv-bar input, .pv-bar select')]
            .map((control) => control.labels[0].textContent));
          assert.deepEqual(labels, ['ファイル名で絞り込む', '並べ替え', '続けて再生']);
          // The link past the bar comes first.
          await tab.press('Tab');
          assert.equal(await tab.evaluate(() => document.activeElement.className), 'pv pv-skip');
          await tab.press('Tab');
          assert.equal(await focusedId(tab), 'pv-q');
          await tab.press('Tab');
          assert.equal(await focusedId(tab), 'pv-sort');
          for (const text of ['一覧', 'グリッド']) {
            await tab.press('Tab');
            assert.equal(await tab.evaluate(() => document.activeElement.textContent), text);
          }
          // The bar keeps to one line at a phone's width.
          const tops = await tab.evaluate(() => [...document.querySelector('.pv-bar').children]
            .filter((child) => child.getClientRects().length && child.offsetWidth > 1)
            .map((child) => Math.round(child.getBoundingClientRect().top + child.offsetHeight / 2)));
          assert.ok(Math.max(...tops) - Math.min(...tops) <= 4, `one line: ${tops}`);
          assert.match(await tab.evaluate(() => getComputedStyle(document.body).fontFamily), /sans-serif/);
          // The links to the other page come before the tables.
          for (const text of ['2', '次へ']) {
            await tab.press('Tab');
            assert.equal(await tab.evaluate(() => document.activeElement.textContent), text);
          }
          await tab.press('Tab');
          // The first picture, which has no link, is a button of its own.
          assert.equal(await tab.evaluate(() => document.activeElement.getAttribute('role')), 'button');
          await tab.press('Enter');
          await dialogShown(tab, true);
          assert.equal(await tab.evaluate(() => document.activeElement.getAttribute('aria-label')), '閉じる');
        });
      });
    });
  }
});

// The facts come from the files' content; here they are given by hand to the
// builder, through a test program, so no decoder plays a part.
for (const browser of browsers) {
  describe(`a page whose data has facts, in ${browser.name}`, { skip: browser.skip }, () => {
    const factsTree = path.join(root, 'facts');
    const factsOut = path.join(root, 'facts-out', browser.name);
    // name, taken (YYYYMMDD or 0), width, height, milliseconds (-1 unknown)
    const kFacts = [
      ['late.jpg', 20210307, 4032, 3024, -1],
      ['plain.txt', 0, 0, 0, -1],
      ['early.jpg', 20190101, 640, 480, -1],
      ['long.mp3', 0, 0, 0, 3725000],
      ['clip.mov', 0, 1920, 1080, 59999],
      ['untold.jpg', 0, 0, 0, -1],
      ['short.mp3', 0, 0, 0, 185500],
    ];
    const names = kFacts.map((row) => row[0]);
    const factsPage = path.join(factsOut, 'index.htm');
    before(() => {
      fs.mkdirSync(factsTree, { recursive: true });
      const entries = kFacts.map(([name, ...facts]) => {
        fs.writeFileSync(path.join(factsTree, name), Buffer.alloc(1500, 0x43));
        return [path.join(factsTree, name), ...facts].join(';');
      });
      const result = spawnSync(tool('PEMTAR_FACTS_PAGE', 'pemtar-facts-page'), [factsOut, ...entries], { encoding: 'utf8' });
      assert.equal(result.status, 0, result.stderr);
    });

    test('sorts by the day taken and by length, entries without them last both ways', async () => {
      await open(browser, factsPage, async (tab) => {
        const values = await sortValues(tab);
        assert.deepEqual(values.slice(-4), ['taken-asc', 'taken-desc', 'duration-asc', 'duration-desc']);
        const rest = (first) => [...first, ...names.filter((name) => !first.includes(name))];
        const expected = {
          'taken-asc': rest(['early.jpg', 'late.jpg']),
          'taken-desc': rest(['late.jpg', 'early.jpg']),
          'duration-asc': rest(['clip.mov', 'short.mp3', 'long.mp3']),
          'duration-desc': rest(['long.mp3', 'short.mp3', 'clip.mov']),
        };
        for (const [value, order] of Object.entries(expected)) {
          await choose(tab, '#pv-sort', value);
          assert.deepEqual(await resultNames(tab), order, value);
        }
      });
    });

    test("at a phone's width each fact cell moves down whole rather than breaking its text", async () => {
      await open(browser, factsPage, async (tab) => {
        await tab.setViewport(360, 640);
        const broken = await tab.evaluate(() => [...document.querySelectorAll('table td:not([colspan])')]
          .filter((cell) => {
            const range = document.createRange();
            range.selectNodeContents(cell);
            return new Set([...range.getClientRects()].map((line) => Math.round(line.top))).size > 1;
          })
          .map((cell) => cell.textContent));
        assert.deepEqual(broken, []);
        assert.ok(await tab.evaluate(() => document.documentElement.scrollWidth <= 360));
      });
    });

    test("shows each entry's facts as the page's own table does", async () => {
      await open(browser, factsPage, async (tab) => {
        const shape = (selector) => tab.evaluate((found) => [...document.querySelectorAll(found)].map((table) => ({
          spans: [...table.rows].slice(0, 2).map((row) => row.cells[0].getAttribute('colspan')),
          info: table.rows[2] ? [...table.rows[2].cells].map((cell) => cell.textContent) : [],
        })), selector);
        const own = await shape('body > center > table');
        assert.deepEqual(own[0], { spans: ['3', '3'], info: ['サイズ：2k', '撮影日：2021/03/07', '寸法：4032×3024'] });
        assert.deepEqual(own[4], { spans: ['3', '3'], info: ['サイズ：2k', '寸法：1920×1080', '長さ：0:59'] });
        assert.deepEqual(own[3].info, ['サイズ：2k', '長さ：1:02:05']);
        assert.deepEqual(own[1], { spans: ['1', '1'], info: ['サイズ：2k'] });
        await choose(tab, '#pv-sort', 'name-asc');
        const shown = await shape('.pv-results table');
        const byName = [...names].sort((a, b) => (a < b ? -1 : 1));
        assert.deepEqual(shown, byName.map((name) => own[names.indexOf(name)]));
      });
    });
  });

  describe(`a page of sounds, in ${browser.name}`, { skip: browser.skip }, () => {
    const musicTree = path.join(root, 'music', browser.name);
    const musicPage = path.join(root, 'music-out', browser.name, 'index.htm');
    before(() => {
      fs.mkdirSync(musicTree, { recursive: true });
      const songs = ['a.wav', 'b.wav', 'c.wav'].map((name) => {
        fs.writeFileSync(path.join(musicTree, name), wave());
        return path.join(musicTree, name);
      });
      const result = runCli(['-q', '-o', musicPage, '--names', 'name', '--all', '--viewer', '--players', ...songs],
        configHome);
      assert.equal(result.status, 0, result.stderr);
    });

    test('plays on to the next sound, names the one playing, and 続けて再生 switches it off for good', async () => {
      await open(browser, musicPage, async (tab) => {
        const box = () => tab.evaluate(() => document.querySelector('#pv-play-on').checked);
        assert.equal(await box(), true, 'on at first');
        assert.equal(await tab.evaluate(() => document.querySelector('.pv-play-on').checkVisibility()), true);
        assert.equal(await tab.evaluate(() => document.querySelectorAll('audio').length), 3);
        // A click first, as a user's: browsers play only for a page that had one.
        await tab.clickAt(450, 650);
        // The sounds are short: every name the bar shows is kept as it comes.
        await tab.evaluate(() => {
          const playing = document.querySelector('.pv-playing');
          window.namesShown = [];
          new MutationObserver(() => window.namesShown.push(playing.textContent))
            .observe(playing, { childList: true, characterData: true, subtree: true });
        });
        await tab.evaluate(() => document.querySelector('audio').play());
        await tab.waitFor(() => document.querySelectorAll('audio')[2].ended);
        const shown = await tab.evaluate(() => window.namesShown.filter((name) => name !== ''));
        assert.deepEqual([...new Set(shown)], ['再生中：a.wav', '再生中：b.wav', '再生中：c.wav']);
        await tab.evaluate(() => document.querySelector('#pv-play-on').click());
        assert.equal(await box(), false);
        await tab.evaluate(() => document.querySelector('audio').play());
        await tab.waitFor(() => document.querySelector('audio').ended);
        await delay(400);
        assert.equal(await tab.evaluate(() => document.querySelectorAll('audio')[1].paused), true, 'no playing on');
        await tab.reload();
        await viewerReady(tab);
        assert.equal(await box(), false, 'remembered');
        await tab.evaluate(() => document.querySelector('#pv-play-on').click());
      });
    });
  });

  describe(`a page of tagged sounds, in ${browser.name}`, { skip: browser.skip }, () => {
    const tagTree = path.join(root, 'tags', browser.name);
    const tagPage = (facts) => path.join(root, 'tags-out', browser.name, facts ? 'facts' : 'plain', 'index.htm');
    // What a song says of itself is text, however it reads.
    const kHostile = '<img src=x onerror="window.pwned=1">';
    before(() => {
      fs.mkdirSync(tagTree, { recursive: true });
      const songs = [
        ['track01.wav', { TIT2: '夜明けのうた', TPE1: `Band ${kHostile}`, TALB: 'さくら盤' }],
        ['track02.wav', { TIT2: 'Evening', TPE1: 'Solo' }],
        ['track03.wav', null],
      ].map(([name, tags]) => {
        fs.writeFileSync(path.join(tagTree, name), wave(tags));
        return path.join(tagTree, name);
      });
      for (const facts of [true, false]) {
        const result = runCli(['-q', '-o', tagPage(facts), '--names', 'name', '--all', '--viewer',
          facts ? '--duration' : '--no-duration', ...songs], configHome);
        assert.equal(result.status, 0, result.stderr);
      }
    });

    test('with the facts on, the search finds songs by title, artist and album, and shows their tags as text', async () => {
      await open(browser, tagPage(true), async (tab) => {
        const rows = [
          ['夜明け', ['track01.wav']],
          ['ウタ', ['track01.wav']],
          ['サクラ盤', ['track01.wav']],
          ['solo', ['track02.wav']],
          ['onerror', ['track01.wav']],
          // A query does not run from one tag into the next.
          ['eveningsolo', []],
          ['track', ['track01.wav', 'track02.wav', 'track03.wav']],
        ];
        for (const [query, names] of rows) {
          await fill(tab, '#pv-q', query);
          assert.deepEqual(await resultNames(tab), names, query);
        }
        await fill(tab, '#pv-q', 'track01');
        await tab.click('.pv-views button[data-view="grid"]');
        try {
          await tab.waitFor(() => document.querySelectorAll('.pv-tile').length === 1);
          const facts = await tab.evaluate(() => {
            const box = document.querySelector('.pv-tile-facts');
            return { text: box.textContent, elements: box.querySelectorAll('*').length };
          });
          assert.equal(facts.elements, 0);
          assert.ok(facts.text.includes(`夜明けのうた\nBand ${kHostile}\nさくら盤`), facts.text);
          assert.equal(await tab.evaluate(() => window.pwned), undefined);
          assert.equal(await tab.evaluate(() => document.querySelectorAll('img[src="x"]').length), 0);
        } finally {
          await tab.evaluate(() => localStorage.removeItem('pemtar-viewer-view'));
        }
      });
    });

    test('with the facts off, no tag is read or searched', async () => {
      await open(browser, tagPage(false), async (tab) => {
        await fill(tab, '#pv-q', '夜明け');
        assert.deepEqual(await resultNames(tab), []);
        assert.equal(await tab.evaluate(() => JSON.stringify(window.PemtarViewerData).includes('夜明け')), false);
      });
    });
  });

  // A video plays in the dialog from the copy its player plays; making one
  // takes ffmpeg, without which there is no video to show.
  const bFfmpeg = spawnSync('ffmpeg', ['-version']).status === 0;
  describe(`a page with a video, in ${browser.name}`, { skip: bFfmpeg ? browser.skip : 'ffmpeg not found' }, () => {
    const videoTree = path.join(root, 'video', browser.name);
    const videoPage = path.join(root, 'video-out', browser.name, 'index.htm');
    before(() => {
      fs.mkdirSync(videoTree, { recursive: true });
      fs.writeFileSync(path.join(videoTree, 'a.jpg'), jpeg());
      const made = spawnSync('ffmpeg', ['-hide_banner', '-nostdin', '-v', 'error', '-y', '-f', 'lavfi', '-i',
        'testsrc2=size=160x90:rate=10:duration=1', '-c:v', 'libx264', '-pix_fmt', 'yuv420p',
        path.join(videoTree, 'clip.mov')], { encoding: 'utf8' });
      assert.equal(made.status, 0, made.stderr);
      const result = runCli(['-q', '-o', videoPage, '--names', 'name', '--all', '--viewer', '--players',
        path.join(videoTree, 'a.jpg'), path.join(videoTree, 'clip.mov')], configHome);
      assert.equal(result.status, 0, result.stderr);
    });

    test('the dialog plays a video in its turn, from the list and from the grid', async () => {
      await open(browser, videoPage, async (tab) => {
        const stage = () => tab.evaluate(() => {
          const movie = document.querySelector('[role="dialog"] video');
          return {
            picture: document.querySelector('.pv-picture').checkVisibility(),
            video: movie.checkVisibility(),
            // Without a source, the video holds no file.
            src: movie.networkState === HTMLMediaElement.NETWORK_EMPTY ? '' : decodeURIComponent(movie.currentSrc),
            name: document.querySelector('[role="dialog"] .pv-name').textContent,
          };
        });
        const videoLoaded = () => tab.waitFor(() => {
          const movie = document.querySelector('[role="dialog"] video');
          return movie.readyState >= 1 && movie.videoWidth === 160 && movie.videoHeight === 90;
        });
        const player = await tab.evaluate(() => document.querySelector('body > center video').currentSrc);
        assert.match(player, /\.webm$/);
        await tab.evaluate(() => document.querySelector('body > center > table img').click());
        await dialogShown(tab, true);
        assert.deepEqual(await stage(), { picture: true, video: false, src: '', name: 'a.jpg' });
        await tab.press('ArrowRight');
        await videoLoaded();
        const shown = await stage();
        assert.deepEqual(shown, { picture: false, video: true, src: decodeURIComponent(player), name: 'clip.mov' });
        assert.match(await tab.evaluate(() => document.querySelector('[role="dialog"] video').poster), /\.poster\.jpg$/);
        assert.equal(await textOf(tab, '[role="dialog"] .pv-position'), '2 / 2');
        await tab.click('[role="dialog"] .pv-previous');
        assert.deepEqual(await stage(), { picture: true, video: false, src: '', name: 'a.jpg' });
        await tab.press('Escape');
        await dialogShown(tab, false);

        await tab.click('.pv-views button[data-view="grid"]');
        try {
          await tab.waitFor(() => document.querySelectorAll('.pv-tile').length === 2);
          await tab.evaluate(() => document.querySelectorAll('.pv-tile')[1].focus());
          await tab.press('Enter');
          await dialogShown(tab, true);
          await videoLoaded();
          assert.equal((await stage()).name, 'clip.mov');
          await tab.press('Escape');
          await dialogShown(tab, false);
        } finally {
          await tab.evaluate(() => localStorage.removeItem('pemtar-viewer-view'));
        }
      });
    });
  });

  describe(`with scripts off, in ${browser.name}`, { skip: browser.skip }, () => {
    const session = browserForTests(null, browser.name, { javaScriptEnabled: false });

    test('the page is the plain page', async () => {
      const bodyOf = (file) => session.open(pathToFileURL(file).href, (tab) =>
        tab.evaluate(() => ({ html: document.body.innerHTML, controls: document.querySelectorAll('.pv').length })));
      // Both made again, so their sets are of one generation.
      makePage(plainPath, ['--no-viewer']);
      makePage(pagePath, ['--viewer']);
      const viewer = await bodyOf(pagePath);
      const plain = await bodyOf(plainPath);
      assert.equal(viewer.controls, 0);
      assert.equal(viewer.html, plain.html);
    });
  });
}
