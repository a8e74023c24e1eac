// The viewer of a page made with --viewer, in headless Chromium: filter,
// sort, the address, the picture dialog, dark mode, and the plain page with
// scripts off. The set is two pages of 100, so the features that reach
// across pages are checked across a page boundary: plain files fill the
// first page between the files the checks look at.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { bmp, gif, jpeg } from './pictures.mjs';
import { browserForTests, launchBrowser, makeTempDir, runCli, runTidy, tool } from './support.mjs';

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
];
const kNatural = ['clip.mov', 'File1.gif', 'file2.jpg', 'ｆｉｌｅ３.bmp', 'file10.jpg', 'notes.txt', 'song.mp3', 'ﾌｧｲﾙ.gif'];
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
const secondPath = path.join(out, 'index_files', 'page-2.htm');
// At the same depth and with the same name, so the links are the same.
const plainPath = path.join(root, 'plain', 'index.htm');
makePage(plainPath, ['--no-viewer']);
makePage(pagePath, ['--viewer']);
const wholePage = fs.readFileSync(pagePath);

const browser = browserForTests(root);

// The data is loaded on first use; `bLoad` has it loaded before `onPage`,
// as it would be once the user reached for a control.
async function open(pagePathOrUrl, onPage, hash = '', bLoad = true) {
  const page = await browser.newPage();
  const requests = [];
  const errors = [];
  page.on('request', (request) => requests.push(request.url()));
  page.on('pageerror', (error) => errors.push(error.message));
  try {
    await page.goto(pathToFileURL(pagePathOrUrl).href + hash, { waitUntil: 'load' });
    await viewerReady(page);
    if (bLoad) {
      await page.evaluate(() => document.getElementById('pv-q').dispatchEvent(new FocusEvent('focus')));
      await dataLoaded(page);
    }
    await onPage(page);
    assert.deepEqual(errors, []);
    const outside = requests.filter((url) => !url.startsWith('file://'));
    assert.deepEqual(outside, [], 'only the page and its files are asked for');
  } finally {
    await page.close();
  }
}

const viewerReady = (page) => page.waitForFunction(() => document.documentElement.hasAttribute('data-pv-ready'));
const dataLoaded = (page) => page.waitForFunction(() => document.documentElement.hasAttribute('data-pv-data'));
const resultNames = (page) => page.$$eval('.pv-results table', (tables) =>
  tables.map((table) => table.rows[1].cells[0].textContent));
const pageShown = (page) => page.$eval('body > center', (center) => getComputedStyle(center).display !== 'none');

describe('a page with the viewer', () => {
  test('has the code page, its files in the companion folder, and no tidy errors', () => {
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

  test('loads the data only on first use, and the first keys are not lost', async () => {
    await open(pagePath, async (page) => {
      await page.waitForTimeout(300);
      assert.equal(await page.evaluate(() => window.PemtarViewerData), undefined);
      assert.equal(await page.locator('#pv-q').isVisible(), true);
      await page.keyboard.press('/');
      await page.keyboard.type('song');
      await page.waitForFunction(() => document.querySelectorAll('.pv-results table').length > 0);
      assert.deepEqual(await resultNames(page), ['song.mp3']);
      assert.equal(await page.textContent('.pv-count'), `${listed.length}件中 1件が一致`);
    }, '', false);
  });

  test('filters the whole set across pages, full-width and half-width alike, with the count', async () => {
    await open(pagePath, async (page) => {
      await page.keyboard.press('/');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'pv-q');
      await page.keyboard.type('ＦＩＬＥ');
      const expected = kFiles.map(base).filter((name) => name.normalize('NFKC').toLowerCase().includes('file'));
      assert.deepEqual((await resultNames(page)).sort(), expected.sort());
      assert.ok(expected.some((name) => kFiles.findIndex((f) => base(f) === name) >= kFirstPage));
      assert.equal(await page.textContent('.pv-count'), `${listed.length}件中 ${expected.length}件が一致`);
      assert.equal(await pageShown(page), false);
      await page.fill('#pv-q', 'ﾌｧｲﾙ');
      assert.deepEqual(await resultNames(page), ['ﾌｧｲﾙ.gif']);
      await page.fill('#pv-q', 'ファイル');
      assert.deepEqual(await resultNames(page), ['ﾌｧｲﾙ.gif']);
      await page.fill('#pv-q', '');
      assert.equal(await page.$$eval('.pv-results table', (t) => t.length), 0);
      assert.equal(await pageShown(page), true);
    });
  });

  test('sorts the whole set in every order, names in natural order', async () => {
    await open(secondPath, async (page) => {
      const values = await page.$$eval('#pv-sort option', (options) => options.map((o) => o.value));
      assert.deepEqual(values, ['name-asc', 'name-desc', 'size-asc', 'size-desc', 'created-asc', 'created-desc',
        'updated-asc', 'updated-desc', 'kind-asc', 'kind-desc']);
      const entries = await page.evaluate(() => window.PemtarViewerData.entries);
      const stats = allPaths.map((p) => fs.statSync(p));
      const byKey = (key, sign) => listed.map((f, i) => i)
        .sort((a, b) => sign * (key(a) - key(b)) || a - b).map((i) => base(listed[i]));
      // The filler's names fall between notes.txt and song.mp3.
      const naturalNames = [...kNatural.slice(0, 6), ...listed.filter((f) => f.name.startsWith('pad/')).map(base),
        ...kNatural.slice(6)];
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
      for (const value of values) {
        await page.selectOption('#pv-sort', value);
        assert.deepEqual(await resultNames(page), expected[value].slice(0, kPerPage), value);
      }
      assert.equal(await page.textContent('.pv-more'), `さらに表示（残り${listed.length - kPerPage}件）`);
      await page.click('.pv-more');
      assert.deepEqual(await resultNames(page), expected[values[values.length - 1]]);
      await page.fill('#pv-q', 'file');
      assert.deepEqual(await resultNames(page), ['file10.jpg', 'ｆｉｌｅ３.bmp', 'file2.jpg', 'File1.gif']);
    });
  });

  test('keeps the search and the order in the address, and Back goes back', async () => {
    await open(pagePath, async (page) => {
      await page.fill('#pv-q', 'fi');
      await page.type('#pv-q', 'le');
      await page.selectOption('#pv-sort', 'name-desc');
      assert.equal(new URL(page.url()).hash, '#q=file&sort=name-desc');
      await page.reload({ waitUntil: 'load' });
      // A search in the address loads the data at once.
      await dataLoaded(page);
      assert.equal(await page.inputValue('#pv-q'), 'file');
      assert.equal(await page.inputValue('#pv-sort'), 'name-desc');
      assert.deepEqual(await resultNames(page), ['file10.jpg', 'ｆｉｌｅ３.bmp', 'file2.jpg', 'File1.gif']);
      await page.goBack();
      await page.waitForFunction(() => document.querySelector('#pv-sort').selectedIndex === -1);
      assert.equal(await page.inputValue('#pv-q'), 'file');
      await page.goBack();
      await page.waitForFunction(() => document.querySelector('#pv-q').value === '');
      assert.equal(await pageShown(page), true);
    });
  });

  test('opens the original over the page, and the keys move across the page boundary', async () => {
    await open(pagePath, async (page) => {
      const pictures = kFiles.map((f, i) => i).filter((i) => kFiles[i].kind === 0);
      const lastOnFirst = pictures.filter((i) => i < kFirstPage).pop();
      const tables = await page.$$('body > center > table');
      assert.equal(tables.length, kPerPage);
      await (await tables[lastOnFirst].$('img')).click();
      const dialog = page.locator('[role="dialog"]');
      await dialog.waitFor({ state: 'visible' });
      const shown = () => dialog.locator('img').evaluate((img) => decodeURIComponent(img.src));
      const at = (n) => `${pictures.indexOf(n) + 1} / ${pictures.length}`;
      assert.equal(await shown(), decodeURIComponent(pathToFileURL(paths[lastOnFirst]).href));
      assert.equal(await dialog.locator('.pv-position').textContent(), at(lastOnFirst));
      await page.keyboard.press('ArrowRight');
      const firstOnSecond = pictures.find((i) => i >= kFirstPage);
      assert.equal(await shown(), decodeURIComponent(pathToFileURL(paths[firstOnSecond]).href));
      assert.equal(await dialog.locator('.pv-name').textContent(), base(kFiles[firstOnSecond]));
      await dialog.locator('img').evaluate((img) => img.decode());
      await page.keyboard.press('ArrowLeft');
      assert.equal(await dialog.locator('.pv-position').textContent(), at(lastOnFirst));
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'hidden' });
      await (await tables[0].$('img')).click();
      await dialog.waitFor({ state: 'visible' });
      await page.mouse.click(5, 5);
      await dialog.waitFor({ state: 'hidden' });

      // Ctrl-click is the browser's: the original in a tab of its own.
      const [tab] = await Promise.all([page.context().waitForEvent('page'),
        (await tables[0].$('img')).click({ modifiers: ['Control'] })]);
      await tab.waitForLoadState();
      assert.equal(decodeURIComponent(tab.url()), decodeURIComponent(pathToFileURL(paths[0]).href));
      assert.equal(await dialog.isVisible(), false);
      await tab.close();
    });
  });

  test('follows a dark setting, with the kind colours as borders', async () => {
    await open(pagePath, async (page) => {
      await page.emulateMedia({ colorScheme: 'dark' });
      const looks = await page.evaluate(() => {
        const table = document.querySelector('body > center > table');
        return {
          body: getComputedStyle(document.body).backgroundColor,
          text: getComputedStyle(document.body).color,
          cell: getComputedStyle(table.rows[0].cells[0]).backgroundColor,
          border: getComputedStyle(table).borderTopColor,
        };
      });
      assert.deepEqual(looks, { body: 'rgb(18, 18, 18)', text: 'rgb(228, 228, 228)', cell: 'rgb(31, 31, 31)',
        border: 'rgb(0, 0, 255)' });
      await page.emulateMedia({ colorScheme: 'light' });
      assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgba(0, 0, 0, 0)');
    });
  });

  test('has labelled controls the keyboard reaches, and fits a phone', async () => {
    await open(pagePath, async (page) => {
      await page.setViewportSize({ width: 360, height: 640 });
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 360));
      const labels = await page.evaluate(() => [...document.querySelectorAll('.pv-bar input, .pv-bar select')]
        .map((control) => control.labels[0].textContent));
      assert.deepEqual(labels, ['ファイル名で絞り込む', '並べ替え']);
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'pv-q');
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'pv-sort');
      // The links to the other page come before the tables.
      for (const text of ['2', '次へ']) {
        await page.keyboard.press('Tab');
        assert.equal(await page.evaluate(() => document.activeElement.textContent), text);
      }
      await page.keyboard.press('Tab');
      // The first picture, which has no link, is a button of its own.
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute('role')), 'button');
      await page.keyboard.press('Enter');
      await page.locator('[role="dialog"]').waitFor({ state: 'visible' });
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), '閉じる');
    });
  });
});

// The facts come from the files' content; here they are given by hand to the
// builder, through a test program, so no decoder plays a part.
describe('a page whose data has facts', () => {
  const factsTree = path.join(root, 'facts');
  const factsOut = path.join(root, 'facts-out');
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
    fs.mkdirSync(factsTree);
    const entries = kFacts.map(([name, ...facts]) => {
      fs.writeFileSync(path.join(factsTree, name), Buffer.alloc(1500, 0x43));
      return [path.join(factsTree, name), ...facts].join(';');
    });
    const result = spawnSync(tool('PEMTAR_FACTS_PAGE', 'pemtar-facts-page'), [factsOut, ...entries], { encoding: 'utf8' });
    assert.equal(result.status, 0, result.stderr);
  });

  test('sorts by the day taken and by length, entries without them last both ways', async () => {
    await open(factsPage, async (page) => {
      const values = await page.$$eval('#pv-sort option', (options) => options.map((o) => o.value));
      assert.deepEqual(values.slice(-4), ['taken-asc', 'taken-desc', 'duration-asc', 'duration-desc']);
      const rest = (first) => [...first, ...names.filter((name) => !first.includes(name))];
      const expected = {
        'taken-asc': rest(['early.jpg', 'late.jpg']),
        'taken-desc': rest(['late.jpg', 'early.jpg']),
        'duration-asc': rest(['clip.mov', 'short.mp3', 'long.mp3']),
        'duration-desc': rest(['long.mp3', 'short.mp3', 'clip.mov']),
      };
      for (const [value, order] of Object.entries(expected)) {
        await page.selectOption('#pv-sort', value);
        assert.deepEqual(await resultNames(page), order, value);
      }
    });
  });

  test("shows each entry's facts as the page's own table does", async () => {
    await open(factsPage, async (page) => {
      const shape = (tables) => tables.map((table) => ({
        spans: [...table.rows].slice(0, 2).map((row) => row.cells[0].getAttribute('colspan')),
        info: table.rows[2] ? [...table.rows[2].cells].map((cell) => cell.textContent) : [],
      }));
      const own = await page.$$eval('body > center > table', shape);
      assert.deepEqual(own[0], { spans: ['3', '3'], info: ['サイズ：2k', '撮影日：2021/03/07', '寸法：4032×3024'] });
      assert.deepEqual(own[4], { spans: ['3', '3'], info: ['サイズ：2k', '寸法：1920×1080', '長さ：0:59'] });
      assert.deepEqual(own[3].info, ['サイズ：2k', '長さ：1:02:05']);
      assert.deepEqual(own[1], { spans: ['1', '1'], info: ['サイズ：2k'] });
      await page.selectOption('#pv-sort', 'name-asc');
      const shown = await page.$$eval('.pv-results table', shape);
      const byName = [...names].sort((a, b) => (a < b ? -1 : 1));
      assert.deepEqual(shown, byName.map((name) => own[names.indexOf(name)]));
    });
  });
});

describe('with scripts off', () => {
  let session;
  before(async () => {
    session = await launchBrowser({ javaScriptEnabled: false });
  });
  after(async () => {
    await session?.close();
  });

  test('the page is the plain page', async () => {
    const bodyOf = async (file) => {
      const page = await session.context.newPage();
      await page.goto(pathToFileURL(file).href, { waitUntil: 'load' });
      const body = await page.evaluate(() => ({ html: document.body.innerHTML, controls: document.querySelectorAll('.pv').length }));
      await page.close();
      return body;
    };
    makePage(pagePath, ['--viewer']);
    const viewer = await bodyOf(pagePath);
    const plain = await bodyOf(plainPath);
    assert.equal(viewer.controls, 0);
    assert.equal(viewer.html, plain.html);
  });
});
