// Pages made by pemtar-cli, opened in headless Chromium and Firefox as a user
// would open them from the file manager.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { before, describe, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { makeEntry, makeFixture } from './fixture.mjs';
import { bmp, jpeg } from './pictures.mjs';
import { bBrowserFreeChecks, browsersForTests, fileUrlToBytes, localDate, makeTempDir, runCli, runTidy } from './support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const kTitle = '写真と音楽 😀 一覧';
const kShownTexts = { image: null, sound: '再生', video: '再生', other: '開く' };
const kColours = { image: '#0000ff', sound: '#ffff00', video: '#999999', other: '#cc0000' };

const root = makeTempDir('pemtar-e2e-');
const configHome = path.join(root, 'config');
fs.mkdirSync(configHome);
const tree = path.join(root, 'tree');
const treeEntries = makeFixture(tree);

const browsers = browsersForTests(root);

function makePage(pagePath, sources, options) {
  const result = runCli(
    ['-q', '-o', pagePath, '--names', 'name', '--size', '--created', '--updated', '--all', '--subfolders', ...options, ...sources],
    configHome,
  );
  assert.equal(result.status, 0, `pemtar-cli failed:\n${result.stderr}`);
  assert.ok(fs.existsSync(pagePath), `no page at ${pagePath}`);
}

// Runs in the page: everything the checks need, with URLs as the browser
// resolved them.
function readPage() {
  const linkOf = (cell) => {
    const a = cell && cell.querySelector('a');
    return a && { href: a.href, text: a.textContent };
  };
  return {
    title: document.title,
    links: [...document.querySelectorAll('a')].map((a) => a.href),
    pictures: [...document.querySelectorAll('img')].map((img) => ({
      src: img.src,
      complete: img.complete,
      width: img.naturalWidth,
    })),
    tables: [...document.querySelectorAll('table')].map((table) => {
      const rows = [...table.rows];
      const img = rows[0].cells[0].querySelector('img');
      return {
        colour: table.getAttribute('bgcolor'),
        picture: img && img.src,
        first: linkOf(rows[0].cells[0]),
        name: linkOf(rows[1] && rows[1].cells[0]),
        details: rows[2] ? [...rows[2].cells].map((cell) => cell.textContent) : [],
      };
    }),
  };
}


function findEntry(entries, href) {
  const bytes = fileUrlToBytes(href);
  const entry = entries.find((candidate) => candidate.path.equals(bytes));
  assert.ok(entry, `${href} names ${JSON.stringify(bytes.toString('latin1'))}, which is no fixture entry`);
  assert.ok(fs.existsSync(bytes), `${href} names no file`);
  return entry;
}

// No character reference names U+0080 to U+009F, so a CP932 page shows them
// as U+FFFD.
function shownIn(codePage, entry) {
  return codePage === 'cp932' ? entry.shownName.replace(/[\u0080-\u009f]/g, '\ufffd') : entry.shownName;
}

function expectedDetails(entry) {
  const status = fs.statSync(entry.path);
  const created = status.birthtimeMs > 0 ? status.birthtime : status.mtime;
  return [
    `サイズ：${Math.ceil(status.size / 1000)}k`,
    `作成日：${localDate(created)}`,
    `更新日：${localDate(status.mtime)}`,
  ];
}

for (const browser of browsers) {
  const openPage = (pagePath, onTab) => browser.open(pathToFileURL(pagePath).href, onTab);

  for (const codePage of ['cp932', 'utf-8']) {
    for (const links of ['relative', 'absolute']) {
      describe(`page in ${codePage} with ${links} links, in ${browser.name}`, { skip: browser.skip }, () => {
        const pageDir = path.join(root, 'site', browser.name, `${codePage} ${links}`);
        const pagePath = path.join(pageDir, 'list.html');
        let entries;
        let view;
        const entryAt = (href) => findEntry(entries, href);

        before(async () => {
          // A file beside the page gets a relative link whose first segment
          // holds a ":", which must not be read as a URL scheme.
          fs.mkdirSync(pageDir, { recursive: true });
          entries = [...treeEntries, makeEntry(Buffer.from(path.join(pageDir, 'img-10:20:30.jpg')), jpeg())];
          makePage(pagePath, [tree, entries[entries.length - 1].path.toString()], [
            '-t', kTitle, '--codepage', codePage, '--links', links,
          ]);
          view = await openPage(pagePath, (tab) => tab.evaluate(readPage));
        });

        test('every picture has loaded', () => {
          const pictures = entries.filter((entry) => entry.kind === 'image');
          assert.equal(view.pictures.length, pictures.length);
          for (const picture of view.pictures) {
            assert.ok(picture.complete && picture.width > 0, `${picture.src} did not load`);
          }
        });

        test('every link names its file with its exact bytes', () => {
          for (const href of [...view.links, ...view.pictures.map((picture) => picture.src)]) entryAt(href);
          const listed = view.tables.map((table) => entryAt(table.picture ?? table.first.href));
          for (const entry of entries) {
            assert.equal(listed.filter((found) => found === entry).length, 1, `${entry.shownName} is not listed once`);
          }
          for (const table of view.tables) {
            assert.equal(table.name.href, table.picture ?? table.first.href, 'the name links elsewhere than the file');
          }
        });

        test('a link to a name the code page cannot hold opens its file', async () => {
          const table = view.tables.find((candidate) => entryAt(candidate.name.href).shownName === '€ \u009c.txt');
          assert.ok(table, 'the page lists no "€ \\u009c.txt"');
          // Followed as a user follows it: a click, from the page opened as a file.
          const text = await openPage(pagePath, async (tab) => {
            await tab.navigates(() =>
              tab.evaluate((href) => [...document.links].find((a) => a.href === href).click(), table.name.href),
            );
            assert.equal(tab.url(), table.name.href);
            return tab.evaluate(() => document.body.textContent);
          });
          assert.equal(text, fs.readFileSync(entryAt(table.name.href).path, 'latin1'));
        });

        test('texts show as the user should see them', () => {
          assert.equal(view.title, kTitle);
          for (const table of view.tables) {
            const entry = entryAt(table.name.href);
            assert.equal(table.name.text, shownIn(codePage, entry), JSON.stringify(entry.shownName));
            assert.equal(table.colour, kColours[entry.kind], entry.shownName);
            assert.equal(table.first ? table.first.text : null, kShownTexts[entry.kind], entry.shownName);
            assert.deepEqual(table.details, expectedDetails(entry), entry.shownName);
          }
        });

        test('tidy finds no errors', { skip: !bBrowserFreeChecks }, () => {
          const { status, report } = runTidy(pagePath, codePage);
          assert.ok(status === 0 || status === 1, `tidy exited ${status}:\n${report}`);
        });
      });
    }
  }

  // Thumbnails load lazily, so each is brought into view and waited for.
  async function loadEveryPicture(tab) {
    return tab.evaluate(async () => {
      for (const element of document.querySelectorAll('img')) {
        element.scrollIntoView({ block: 'nearest' });
        await (element.complete && element.naturalWidth > 0
          ? null
          : new Promise((resolve, reject) => {
              element.addEventListener('load', resolve, { once: true });
              element.addEventListener('error', () => reject(new Error(`${element.src} did not load`)), { once: true });
            }));
      }
      return [...document.querySelectorAll('img')].map((img) => ({
        src: img.src,
        width: img.naturalWidth,
        height: img.naturalHeight,
        shownWidth: img.getAttribute('width'),
        shownHeight: img.getAttribute('height'),
        link: img.closest('a') && img.closest('a').href,
      }));
    });
  }

  for (const links of ['relative', 'absolute']) {
    describe(`thumbnail page with ${links} links, in ${browser.name}`, { skip: browser.skip }, () => {
      test('every picture loads, at its size, and its link opens the original', async () => {
        const sample = process.env.PEMTAR_SAMPLE || path.join(here, '..', '..', 'examples', 'sample');
        const pagePath = path.join(root, 'thumbnails', browser.name, links, 'index.html');
        const big = path.join(root, 'thumbnails', browser.name, 'big.bmp');
        fs.mkdirSync(path.dirname(pagePath), { recursive: true });
        fs.writeFileSync(big, bmp(300, 200));
        makePage(pagePath, [sample, big], ['--links', links, '--thumbnails', '--thumbnail-size', '64']);

        const pictures = await openPage(pagePath, loadEveryPicture);
        assert.equal(pictures.length, 5);
        const thumbnails = pictures.filter((picture) => picture.src !== picture.link);
        assert.equal(thumbnails.length, 4, 'the pictures larger than the box have thumbnails');
        for (const picture of pictures) {
          assert.ok(picture.link, `${picture.src} links nowhere`);
          assert.equal(`${picture.width}x${picture.height}`, `${picture.shownWidth}x${picture.shownHeight}`, picture.src);
          assert.ok(picture.width <= 64 && picture.height <= 64, picture.src);
          const original = fileUrlToBytes(picture.link);
          assert.ok(fs.existsSync(original), `${picture.link} names no file`);
          const opened = await openPage(original.toString(), (tab) =>
            tab.evaluate(() => {
              const img = document.querySelector('img');
              return img && img.complete ? img.naturalWidth : 0;
            }),
          );
          assert.ok(opened > picture.width || picture.src === picture.link, `${picture.link} did not open the original`);
        }
        for (const picture of thumbnails) {
          assert.ok(fileUrlToBytes(picture.src).toString().includes('/index_files/'), picture.src);
        }
      });
    });
  }

  describe(`the sample folder, in ${browser.name}`, { skip: browser.skip }, () => {
    test('its page shows every picture, and a screenshot is taken', async () => {
      const sample = process.env.PEMTAR_SAMPLE || path.join(here, '..', '..', 'examples', 'sample');
      const out = process.env.PEMTAR_E2E_OUT || path.join(here, 'out');
      const shot =
        browser.name === 'chromium'
          ? process.env.PEMTAR_SCREENSHOT || path.join(out, 'sample-page.png')
          : path.join(out, `sample-page-${browser.name}.png`);
      const pagePath = path.join(out, 'sample', browser.name, 'index.html');
      fs.mkdirSync(path.dirname(shot), { recursive: true });

      makePage(pagePath, [sample], ['-t', 'Quorvane sample', '--links', 'relative']);
      const pictures = await openPage(pagePath, async (tab) => {
        await tab.screenshot(shot);
        return tab.evaluate(readPage).then((view) => view.pictures);
      });
      assert.ok(pictures.length > 0, 'the sample page shows no picture');
      for (const picture of pictures) assert.ok(picture.width > 0, `${picture.src} did not load`);
      assert.ok(fs.statSync(shot).size > 0);
    });
  });
}
