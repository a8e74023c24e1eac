// Every kind of page the viewer runs on, checked by axe-core against the
// WCAG 2.1 A and AA rules in headless Chromium and Firefox, and the picture
// dialog's focus, the page it hides and what it announces.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { makeFixture } from './fixture.mjs';
import { gif, jpeg } from './pictures.mjs';
import { accessViolations, browserForTests, browsersForTests, makeTempDir, runCli } from './support.mjs';

const root = makeTempDir('pemtar-e2e-access-');
const configHome = path.join(root, 'config');
fs.mkdirSync(configHome);
const tree = path.join(root, 'tree');
const entries = makeFixture(tree);
// The entries given by name: those at the top whose names are UTF-8.
const given = entries
  .filter((entry) => !entry.path.subarray(tree.length + 1).includes(0x2f))
  .map((entry) => entry.path.toString('utf8'))
  .filter((name) => !name.includes('\ufffd'));

// A folder of many small pictures, for the pages of a set and the dialog's count.
const many = path.join(root, 'many');
fs.mkdirSync(many);
const manyPaths = Array.from({ length: 230 }, (_, i) => {
  const file = path.join(many, `p${String(i + 1).padStart(3, '0')}.${i % 2 ? 'gif' : 'jpg'}`);
  fs.writeFileSync(file, i % 2 ? gif() : jpeg());
  return file;
});

// A sound and a video, for the players.
const media = path.join(root, 'media');
fs.mkdirSync(media);
function ffmpeg(args, output) {
  const result = spawnSync('ffmpeg', ['-hide_banner', '-nostdin', '-v', 'error', '-y', ...args, path.join(media, output)], { encoding: 'utf8' });
  assert.equal(result.status, 0, `ffmpeg failed for ${output}:\n${result.stderr}`);
}

// Each kind of page: its name, pemtar-cli's options and files, and the
// pages of it to check, below its output folder.
const kPages = [
  { kind: 'one page', options: ['--names', 'name', '--size', '--created', '--updated'], files: () => given, pages: ['index.htm'] },
  { kind: 'pages of N', options: ['--per-page', '100'], files: () => manyPaths, pages: ['index.htm', /\.page-2\.g[0-9]+\.htm$/, /\.page-3\.g[0-9]+\.htm$/] },
  { kind: 'thumbnails', options: ['--thumbnails'], files: () => given, pages: ['index.htm'] },
  { kind: 'players', options: ['--players'], files: () => [path.join(media, 'song.mp3'), path.join(media, 'clip.mpg')], pages: ['index.htm'] },
  { kind: 'facts', options: ['--taken', '--dimensions', '--duration'], files: () => given, pages: ['index.htm'] },
  { kind: 'albums', options: ['--albums', '--thumbnails', '--subfolders'], files: () => [tree], pages: ['index.htm', /^index\.htm\.album-[0-9a-f]{20}\.g[0-9]+\.htm$/] },
];

before(() => {
  ffmpeg(['-f', 'lavfi', '-i', 'sine=frequency=440:duration=1', '-c:a', 'libmp3lame'], 'song.mp3');
  ffmpeg(['-f', 'lavfi', '-i', 'testsrc2=size=320x180:rate=25:duration=1', '-c:v', 'mpeg1video', '-f', 'mpeg'], 'clip.mpg');
});

// The pages of a kind, made once: a pattern in `pages` stands for the first
// page beside the first whose name it matches, for names the run chooses.
const made = new Map();
function pagesOf(row) {
  if (made.has(row.kind)) return made.get(row.kind);
  const out = path.join(root, 'out', row.kind.replace(/ /g, '-'));
  fs.mkdirSync(out, { recursive: true });
  const result = runCli(['-q', '-o', path.join(out, 'index.htm'), '--codepage', 'utf-8', '--all', '--viewer', ...row.options, ...row.files()], configHome);
  assert.equal(result.status, 0, `pemtar-cli failed:\n${result.stderr}`);
  const pages = row.pages.map((page) => {
    if (typeof page === 'string') return path.join(out, page);
    const folder = path.join(out, 'index_files');
    const found = fs.readdirSync(folder).find((name) => page.test(name));
    assert.ok(found, `no page ${page} in ${folder}`);
    return path.join(folder, found);
  });
  made.set(row.kind, pages);
  return pages;
}

for (const browser of browsersForTests(root)) {
  describe(`axe-core, in ${browser.name}`, { skip: browser.skip }, () => {
    for (const row of kPages) {
      test(`${row.kind}: no WCAG 2.1 A or AA violation`, async () => {
        for (const page of pagesOf(row)) {
          await browser.open(pathToFileURL(page).href, async (tab) => {
            await tab.waitFor(() => document.querySelector('.pv-bar'));
            assert.deepEqual(await accessViolations(tab), [], `${row.kind}: ${path.relative(root, page)}`);
            assert.deepEqual(tab.errors, []);
          });
        }
      });
    }

    test('the picture dialog: none while open, the page behind inert, each step announced, the focus given back', async () => {
      const [first] = pagesOf(kPages[1]);
      await browser.open(pathToFileURL(first).href, async (tab) => {
        await tab.waitFor(() => document.querySelector('.pv-bar'));
        const pictures = await tab.evaluate(() => document.querySelectorAll('body > center table img').length);
        await tab.evaluate(() => document.querySelectorAll('body > center table img')[11].focus());
        await tab.press('Enter');
        await tab.waitFor(() => !document.querySelector('.pv-dialog').hidden);
        const state = () => tab.evaluate(() => {
          const dialog = document.querySelector('.pv-dialog');
          const live = [...document.querySelectorAll('[aria-live]')].filter((node) => dialog.contains(node));
          return {
            inert: [...document.body.children].filter((child) => child !== dialog && child.inert).length,
            notInert: [...document.body.children].filter((child) => child !== dialog && !child.inert && !child.hidden && child.tagName !== 'SCRIPT').map((child) => child.className || child.tagName),
            dialogInert: dialog.inert,
            announced: live.map((node) => node.textContent.trim()).join(' '),
            focusInDialog: dialog.contains(document.activeElement),
          };
        });
        let now = await state();
        assert.ok(pictures >= 12);
        assert.deepEqual(now.notInert, []);
        assert.ok(now.inert > 0 && !now.dialogInert && now.focusInDialog);
        assert.match(now.announced, /^p012\.gif.*12 \/ 230$|12 \/ 230.*p012\.gif/);
        assert.deepEqual(await accessViolations(tab), []);
        await tab.press('ArrowRight');
        await tab.waitFor(() => document.querySelector('.pv-dialog [aria-live]').textContent.includes('13 / 230'));
        now = await state();
        assert.match(now.announced, /p013\.jpg/);
        await tab.press('ArrowLeft');
        await tab.waitFor(() => document.querySelector('.pv-dialog [aria-live]').textContent.includes('12 / 230'));
        await tab.press('Escape');
        const after = await tab.evaluate(() => ({
          inert: [...document.body.children].filter((child) => child.inert).length,
          focused: [...document.querySelectorAll('body > center table img')].indexOf(document.activeElement),
        }));
        assert.deepEqual(after, { inert: 0, focused: 11 });
      });
    });
  });
}

// The relative luminance's contrast of two rgb() colours, as WCAG gives it.
function contrast(a, b) {
  const luminance = (text) => {
    const [r, g, bl] = text.match(/[\d.]+/g).slice(0, 3).map((v) => {
      const c = Number(v) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (high + 0.05) / (low + 0.05);
}

for (const name of browsersForTests(null).map((browser) => browser.name)) {
  for (const colourScheme of ['light', 'dark']) {
    const browser = browserForTests(null, name, { colourScheme });
    test(`each kind's table stands out from the ${colourScheme} background by 3:1, in ${name}`, { skip: browser.skip }, async () => {
      const [page] = pagesOf(kPages[0]);
      await browser.open(pathToFileURL(page).href, async (tab) => {
        await tab.waitFor(() => document.querySelector('.pv-bar'));
        const frames = await tab.evaluate(() => {
          const background = getComputedStyle(document.body).backgroundColor;
          const seen = {};
          for (const table of document.querySelectorAll('table[bgcolor]')) {
            const style = getComputedStyle(table);
            seen[table.getAttribute('bgcolor')] = { border: style.borderTopColor, width: style.borderTopWidth };
          }
          return { background: /rgba\(0, 0, 0, 0\)/.test(background) ? 'rgb(255, 255, 255)' : background, seen };
        });
        assert.deepEqual(Object.keys(frames.seen).sort(), ['#0000ff', '#999999', '#cc0000', '#ffff00']);
        for (const [kind, { border, width }] of Object.entries(frames.seen)) {
          assert.ok(parseFloat(width) >= 3, `${kind}: ${width}`);
          assert.ok(contrast(border, frames.background) >= 3, `${kind}: ${border} on ${frames.background}`);
        }
      });
    });
  }
}
