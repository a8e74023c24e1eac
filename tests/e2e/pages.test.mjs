// A set of pages made with --per-page, opened in headless Chromium: the
// pages together show the one page's tables in order, every link resolves
// from every page in both link styles, and the links between the pages are
// right on the first, a middle and the last page.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { makeFixture } from './fixture.mjs';
import { bmp } from './pictures.mjs';
import { browserForTests, fileUrlToBytes, makeTempDir, runCli } from './support.mjs';

const kPerPage = 100;
const kFiller = 1020;

const root = makeTempDir('pemtar-e2e-pages-');
const configHome = path.join(root, 'config');
fs.mkdirSync(configHome);
const tree = path.join(root, 'tree');
// The fixture's awkward names, then enough plain files, in a folder of their
// own, for eleven pages.
const total = makeFixture(tree).length + kFiller + 1;
fs.mkdirSync(path.join(tree, 'zz filler'));
for (let k = 0; k < kFiller; ++k) fs.writeFileSync(path.join(tree, 'zz filler', `f ${k}.txt`), '');
const pageCount = Math.ceil(total / kPerPage);

const browser = browserForTests(root);

function makePages(pagePath, options) {
  const result = runCli(['-q', '-o', pagePath, '--names', 'name', '--all', '--subfolders', ...options, tree],
    configHome);
  assert.equal(result.status, 0, `pemtar-cli failed:\n${result.stderr}`);
}

// Page n of the set whose first page is `first`, of its latest generation.
function pagePathOf(first, n) {
  if (n === 1) return first;
  const folder = path.join(path.dirname(first), 'index_files');
  const prefix = `${path.basename(first)}.page-${n}.g`;
  const generations = fs.readdirSync(folder)
    .filter((name) => name.startsWith(prefix) && name.endsWith('.htm'))
    .map((name) => Number(name.slice(prefix.length, -'.htm'.length)));
  assert.ok(generations.length > 0, `no page ${n} of ${first}`);
  return path.join(folder, `${prefix}${Math.max(...generations)}.htm`);
}

// Runs in the page: the tables' links and pictures as the browser resolved
// them, and the links between the pages.
function readPage() {
  const navigation = [...document.querySelectorAll('.pemtar-pages')].map((block) => ({
    count: block.querySelector('p').textContent,
    items: [...block.querySelectorAll('p')[1].childNodes].filter((node) => node.textContent.trim() !== '')
      .map((node) => ({ text: node.textContent.trim(), href: node.href || null, rel: node.rel || null })),
  }));
  const tables = [...document.querySelectorAll('body > center > table')].map((table) =>
    [...table.querySelectorAll('a, img')].map((element) => element.href || element.src));
  return { navigation, tables };
}

async function readSet(first) {
  const pages = [];
  for (let n = 1; n <= pageCount; ++n) {
    const page = await browser.newPage();
    await page.goto(pathToFileURL(pagePathOf(first, n)).href, { waitUntil: 'load' });
    pages.push(await page.evaluate(readPage));
    await page.close();
  }
  return pages;
}

async function readOne(pagePath) {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(pagePath).href, { waitUntil: 'load' });
  const read = await page.evaluate(readPage);
  await page.close();
  return read;
}

// The tables of a page as its bytes, without the links between pages; the
// pictures of a set load as they come into view.
const bodyTables = (file) => {
  const text = fs.readFileSync(file, 'latin1');
  return text.slice(text.indexOf('<BODY>') + 6, text.lastIndexOf('</BODY>'))
    .replace(/<DIV class="pemtar-pages"[^]*?<\/DIV>\r\n/g, '')
    .replace(/(<IMG src="[^"]*" border="0") loading="lazy">/g, '$1>');
};

describe('a set of pages', () => {
  for (const links of ['relative', 'absolute']) {
    test(`holds the one page's tables in order, and every link resolves from every page (${links})`, async () => {
      const onePath = path.join(root, `one-${links}`, 'index.htm');
      const first = path.join(root, `set-${links}`, 'deeper', 'index.htm');
      makePages(onePath, ['--links', links, '--one-page']);
      makePages(first, ['--links', links, '--per-page', String(kPerPage)]);
      const one = await readOne(onePath);
      const set = await readSet(first);
      assert.equal(one.tables.length, total);
      assert.deepEqual(set.flatMap((page) => page.tables), one.tables);
      for (const target of set.flatMap((page) => page.tables.flat())) {
        assert.ok(fs.existsSync(fileUrlToBytes(target)), `${target} is there`);
      }
      set.forEach((page, i) => assert.equal(page.tables.length, Math.min(kPerPage, total - i * kPerPage)));
      if (links === 'absolute') {
        assert.ok(fs.readFileSync(first, 'latin1').includes('border="0" loading="lazy">'));
        const joined = Array.from({ length: pageCount }, (_, i) => bodyTables(pagePathOf(first, i + 1))).join('');
        assert.equal(joined, bodyTables(onePath));
      }
    });
  }

  test('shows thumbnails on every page, each linked to its original', async () => {
    const pictures = path.join(root, 'pictures');
    fs.mkdirSync(pictures);
    for (let k = 0; k < 150; ++k) fs.writeFileSync(path.join(pictures, `p ${k}.bmp`), bmp(80, 60));
    const first = path.join(root, 'thumbnails', 'index.htm');
    const result = runCli(['-q', '-o', first, '--all', '--thumbnails', '--thumbnail-size', '64', '--per-page', '100',
      pictures], configHome);
    assert.equal(result.status, 0, result.stderr);
    for (const n of [1, 2]) {
      const page = await browser.newPage();
      await page.goto(pathToFileURL(pagePathOf(first, n)).href, { waitUntil: 'load' });
      const cells = await page.$$eval('body > center > table', (tables) => tables.map((table) => {
        const a = table.rows[0].cells[0].querySelector('a');
        return { href: a.href, src: a.querySelector('img').src };
      }));
      await page.close();
      assert.equal(cells.length, n === 1 ? 100 : 50);
      for (const { href, src } of cells) {
        assert.ok(fileUrlToBytes(src).toString().startsWith(path.join(root, 'thumbnails', 'index_files') + '/'), src);
        assert.ok(fs.existsSync(fileUrlToBytes(src)), src);
        assert.ok(fileUrlToBytes(href).toString().startsWith(pictures + '/'), href);
      }
    }
  });

  test('links the pages on the first, a middle and the last page', async () => {
    const first = path.join(root, 'navigation', 'index.htm');
    makePages(first, ['--per-page', String(kPerPage)]);
    const set = await readSet(first);
    assert.equal(pageCount, 11);
    const url = (n) => pathToFileURL(pagePathOf(first, n)).href;
    const link = (n) => ({ text: String(n), href: url(n), rel: null });
    const current = (n) => ({ text: String(n), href: null, rel: null });
    const gap = { text: '…', href: null, rel: null };
    const expected = {
      1: ['1,051件中 1–100件', [current(1), link(2), gap, link(11), { text: '次へ', href: url(2), rel: 'next' }]],
      6: ['1,051件中 501–600件', [{ text: '前へ', href: url(5), rel: 'prev' }, link(1), gap, link(5), current(6),
        link(7), gap, link(11), { text: '次へ', href: url(7), rel: 'next' }]],
      11: ['1,051件中 1,001–1,051件', [{ text: '前へ', href: url(10), rel: 'prev' }, link(1), gap, link(10),
        current(11)]],
    };
    for (const [n, [count, items]] of Object.entries(expected)) {
      const { navigation } = set[n - 1];
      // At the top and at the bottom, the same.
      assert.equal(navigation.length, 2, `page ${n}`);
      for (const block of navigation) assert.deepEqual(block, { count, items }, `page ${n}`);
    }
    // A run of one is shown in full: 1 2 3 4 5 … 11 on page 4.
    assert.deepEqual(set[3].navigation[0].items.slice(1, 8).map((item) => item.text),
      ['1', '2', '3', '4', '5', '…', '11']);
  });
});
