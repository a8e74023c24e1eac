// A page of today's kinds of picture, sound and video with both media boxes
// ticked, opened in headless Chromium and Firefox: every thumbnail loads, every player
// loads what it plays and lasts as long as its source, and a HEIC's
// thumbnail opens the copy browsers can show.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { bBrowserFreeChecks, browsersForTests, fileUrlToBytes, makeTempDir, runCli } from './support.mjs';

const kSeconds = 2;
const root = makeTempDir('pemtar-e2e-kinds-');
const configHome = path.join(root, 'config');
const sources = path.join(root, 'folder');
fs.mkdirSync(configHome);
fs.mkdirSync(sources);

function run(program, args) {
  const result = spawnSync(program, args, { encoding: 'utf8' });
  assert.equal(result.status, 0, `${program} ${args.join(' ')} failed:\n${result.stderr}`);
}
function ffmpeg(args, output) {
  run('ffmpeg', ['-hide_banner', '-nostdin', '-v', 'error', '-y', ...args, path.join(sources, output)]);
}

const still = path.join(root, 'still.png');
run('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=size=1200x800', '-frames:v', '1', still]);
const kPictures = {
  'photo.jpg': ['-i', still],
  'shot.png': ['-i', still],
  'photo.webp': ['-i', still],
  'scan.tiff': ['-i', still],
  'old.bmp': ['-i', still],
  'moving.gif': ['-f', 'lavfi', '-i', 'testsrc2=size=600x400:rate=5:duration=1'],
};
for (const [name, args] of Object.entries(kPictures)) ffmpeg(args, name);
run('heif-enc', ['-q', '50', still, '-o', path.join(sources, 'phone.heic')]);
run('heif-enc', ['-A', '-q', '50', still, '-o', path.join(sources, 'photo.avif')]);
// A picture under a name that says otherwise is still one.
fs.copyFileSync(path.join(sources, 'shot.png'), path.join(sources, 'shot.dat'));
const kAllPictures = [...Object.keys(kPictures), 'phone.heic', 'photo.avif', 'shot.dat'];

const picture = ['-f', 'lavfi', '-i', `testsrc2=size=640x360:rate=25:duration=${kSeconds}`];
const tone = ['-f', 'lavfi', '-i', `sine=frequency=440:duration=${kSeconds}`];
const kMedia = {
  'clip.webm': [...picture, ...tone, '-c:v', 'libvpx', '-c:a', 'libopus'],
  'movie.mp4': [...picture, ...tone, '-c:v', 'libx264', '-c:a', 'aac'],
  'clip.m4v': [...picture, ...tone, '-c:v', 'libx264', '-c:a', 'aac', '-f', 'mp4'],
  'clip.mkv': [...picture, ...tone, '-c:v', 'libvpx-vp9', '-c:a', 'libopus'],
  'clip.3gp': [...picture, ...tone, '-c:v', 'h263', '-s', '352x288', '-c:a', 'aac', '-ar', '8000', '-ac', '1'],
  'clip.ts': [...picture, ...tone, '-c:v', 'mpeg2video', '-c:a', 'mp2'],
  'tone.ogg': [...tone, '-c:a', 'libvorbis'],
  'tone.oga': [...tone, '-c:a', 'libopus', '-f', 'ogg'],
  'voice.opus': [...tone, '-c:a', 'libopus'],
  'song.flac': [...tone],
  'voice.m4a': [...tone, '-c:a', 'aac'],
  'voice.aac': [...tone, '-c:a', 'aac', '-f', 'adts'],
  'voice.wma': [...tone, '-c:a', 'wmav2'],
};
for (const [name, args] of Object.entries(kMedia)) ffmpeg(args, name);
const kVideos = ['clip.webm', 'movie.mp4', 'clip.m4v', 'clip.mkv', 'clip.3gp', 'clip.ts'];
// A container whose headers say its length but not its frame.
const kFrameless = ['clip.ts'];
fs.writeFileSync(path.join(sources, 'notes.txt'), 'Dear reader,\n');

const browsers = browsersForTests(root);

// The first cell of each table, by the file its name row names.
function firstCells(page) {
  const cells = {};
  for (const table of page.split('<TABLE').slice(1)) {
    const rows = [...table.matchAll(/<TD[^>]*colspan="3">(.*)<\/TD>/g)].map((match) => match[1]);
    cells[rows[1].replace(/<[^>]*>/g, '')] = rows[0];
  }
  return cells;
}

// Runs in the page: what each first cell's picture and player came to.
async function loadAll() {
  const tables = [...document.querySelectorAll('body > center > table')];
  const loaded = (image) =>
    image.complete ? Promise.resolve() : new Promise((resolve) => image.addEventListener('load', resolve, { once: true }) || image.addEventListener('error', resolve, { once: true }));
  return Promise.all(
    tables.map(async (table) => {
      const first = table.rows[0].cells[0];
      const nameLink = table.rows[1].querySelector('a');
      const entry = { name: nameLink.textContent, nameLink: nameLink.href };
      const image = first.querySelector('img');
      if (image) {
        image.loading = 'eager';
        await loaded(image);
        entry.image = { src: image.src, width: image.naturalWidth, link: image.closest('a')?.href };
      }
      const player = first.querySelector('audio, video');
      if (player) {
        entry.player = await new Promise((resolve) => {
          const done = (error) =>
            resolve({ tag: player.tagName, src: player.currentSrc, duration: player.duration, error });
          player.addEventListener('loadedmetadata', () => done(null), { once: true });
          player.addEventListener('error', () => done(player.error ? player.error.code : 'error'), { once: true });
          player.preload = 'metadata';
          player.load();
        });
      }
      return entry;
    }),
  );
}

describe('kinds', () => {
  const pagePath = path.join(root, 'page', 'index.htm');
  const folder = path.join(root, 'page', 'index_files');

  for (const browser of browsers) {
    test(`every picture gets a thumbnail and every sound and video a player, in ${browser.name}`, { skip: browser.skip }, async () => {
      const result = runCli(
        ['-q', '-o', pagePath, '--codepage', 'utf-8', '--all', '--names', 'name', '--thumbnails', '--players', sources],
        configHome,
      );
      assert.equal(result.status, 0, `pemtar-cli failed:\n${result.stderr}`);
      const cells = firstCells(fs.readFileSync(pagePath, 'utf8'));
      assert.match(cells['notes.txt'], /^<A href="[^"]*">開く<\/A>$/);

      await browser.open(pathToFileURL(pagePath).href, async (tab) => {
        const entries = Object.fromEntries((await tab.evaluate(loadAll)).map((entry) => [entry.name, entry]));
        for (const name of kAllPictures) {
          const image = entries[name].image;
          assert.ok(image && image.width > 0, `${name}'s thumbnail did not load`);
          assert.equal(path.dirname(fileUrlToBytes(image.src).toString()), folder, name);
          assert.equal(fileUrlToBytes(entries[name].nameLink).toString(), path.join(sources, name), name);
          // Browsers show neither HEIC nor TIFF: the thumbnail opens a copy.
          const opened = fileUrlToBytes(image.link).toString();
          if (name === 'phone.heic' || name === 'scan.tiff') {
            assert.match(path.basename(opened), /^[0-9a-f]{32}_1200x800\.view\.jpg$/, name);
            assert.equal(path.dirname(opened), folder, name);
          } else {
            assert.equal(opened, path.join(sources, name), name);
          }
        }
        for (const name of Object.keys(kMedia)) {
          const player = entries[name].player;
          assert.ok(player, `${name} has no player`);
          assert.equal(player.error, null, `${name} did not load`);
          assert.equal(player.tag, kVideos.includes(name) ? 'VIDEO' : 'AUDIO', name);
          assert.ok(Math.abs(player.duration - kSeconds) <= 0.5, `${name} lasts ${player.duration} s`);
          // What both browsers play is played as it is.
          const played = fileUrlToBytes(player.src).toString();
          const asIs = ['clip.webm', 'tone.ogg', 'tone.oga', 'voice.opus', 'song.flac'].includes(name);
          assert.equal(played === path.join(sources, name), asIs, `${name} plays ${played}`);
        }

        // This Firefox is kept from the system's FFmpeg. Were that undone, an
        // H.264 original would play, and the copies' check above would show
        // nothing about a Firefox without it.
        if (browser.name === 'firefox') {
          const refused = await tab.evaluate(
            (src) =>
              new Promise((resolve) => {
                const video = document.createElement('video');
                video.addEventListener('loadedmetadata', () => resolve(false), { once: true });
                video.addEventListener('error', () => resolve(true), { once: true });
                video.src = src;
              }),
            pathToFileURL(path.join(sources, 'movie.mp4')).href,
          );
          assert.ok(refused, 'Firefox played H.264 and AAC without FFmpeg');
        }

        // The HEIC's copy opens as a picture of its own size.
        const size = await browser.open(entries['phone.heic'].image.link, (copy) =>
          copy.evaluate(() => {
            const image = document.querySelector('img');
            return image ? [image.naturalWidth, image.naturalHeight] : null;
          }),
        );
        assert.deepEqual(size, [1200, 800]);
      });
    });

    test(`with the viewer, a HEIC's thumbnail shows its copy, and pictures of other names are among the pictures, in ${browser.name}`, { skip: browser.skip }, async () => {
      const viewerPage = path.join(root, 'viewer', browser.name, 'index.htm');
      const result = runCli(
        ['-q', '-o', viewerPage, '--codepage', 'utf-8', '--all', '--names', 'name', '--thumbnails', '--viewer', sources],
        configHome,
      );
      assert.equal(result.status, 0, `pemtar-cli failed:\n${result.stderr}`);
      await browser.open(pathToFileURL(viewerPage).href, async (tab) => {
        const index = await tab.evaluate(() =>
          [...document.querySelectorAll('body > center > table img')].findIndex((img) =>
            img.closest('table').textContent.includes('phone.heic'),
          ),
        );
        await tab.click('body > center > table img', index);
        await tab.waitFor(() => document.querySelector('[role="dialog"]')?.checkVisibility());
        const shown = await tab.evaluate(async () => {
          const img = document.querySelector('[role="dialog"] img');
          await img.decode();
          return [img.src, img.naturalWidth, document.querySelector('[role="dialog"] .pv-position').textContent];
        });
        assert.match(path.basename(fileUrlToBytes(shown[0]).toString()), /^[0-9a-f]{32}_1200x800\.view\.jpg$/);
        assert.equal(shown[1], 1200);
        assert.match(shown[2], new RegExp(` / ${kAllPictures.length}$`));
      });
    });

    test(`sorted by length in the viewer, every sound and video keeps its player and shows its length, in ${browser.name}`, { skip: browser.skip }, async () => {
      const factsPage = path.join(root, 'facts', browser.name, 'index.htm');
      const result = runCli(
        ['-q', '-o', factsPage, '--codepage', 'utf-8', '--all', '--names', 'name', '--no-size', '--no-created',
          '--no-updated', '--players', '--viewer', '--duration', '--dimensions', sources],
        configHome,
      );
      assert.equal(result.status, 0, `pemtar-cli failed:\n${result.stderr}`);
      await browser.open(pathToFileURL(factsPage).href + '#sort=duration-desc', async (tab) => {
        await tab.waitFor(() => document.querySelector('.pv-results table'));
        const cards = await tab.evaluate(() =>
          Promise.all([...document.querySelectorAll('.pv-results table')].map((table) => {
            const rows = table.querySelectorAll('tr');
            const name = rows[1].textContent.trim();
            const facts = [...rows[rows.length - 1].querySelectorAll('td')].map((cell) => cell.textContent);
            const player = table.querySelector('audio, video');
            if (!player) return { name, facts, player: null };
            return new Promise((resolve) => {
              const done = (error) => resolve({ name, facts, player: { tag: player.tagName, duration: player.duration, error } });
              player.addEventListener('loadedmetadata', () => done(null), { once: true });
              player.addEventListener('error', () => done('error'), { once: true });
              player.preload = 'metadata';
              player.load();
            });
          })));
        const byName = Object.fromEntries(cards.map((card) => [card.name, card]));
        for (const name of Object.keys(kMedia)) {
          const card = byName[name];
          assert.ok(card && card.player, `${name} has no player in the sorted view`);
          assert.equal(card.player.error, null, `${name} did not load`);
          assert.equal(card.player.tag, kVideos.includes(name) ? 'VIDEO' : 'AUDIO', name);
          assert.ok(card.facts.includes(`長さ：0:0${kSeconds}`) || card.facts.includes(`長さ：0:0${kSeconds - 1}`),
            `${name} shows ${card.facts}`);
          if (kVideos.includes(name) && !kFrameless.includes(name))
            assert.ok(card.facts.some((fact) => /^寸法：\d+×\d+$/.test(fact)), name);
        }
        // Those with a length come first.
        const lengths = cards.map((card) => card.facts.some((fact) => fact.startsWith('長さ：')));
        assert.equal(lengths.indexOf(false) < 0 ? lengths.length : lengths.indexOf(false), lengths.filter(Boolean).length);
      });
    });
  }

  test('a second run finds every thumbnail and view copy, and writes none again', { skip: !bBrowserFreeChecks }, () => {
    const state = () =>
      Object.fromEntries(
        fs
          .readdirSync(folder)
          .filter((name) => /_[0-9]+x[0-9]+\.(view\.)?jpg$/.test(name))
          .sort()
          .map((name) => [name, fs.statSync(path.join(folder, name)).mtimeMs]),
      );
    const before = state();
    assert.equal(Object.keys(before).filter((name) => name.endsWith('.view.jpg')).length, 2);
    const args = ['-q', '-o', pagePath, '--codepage', 'utf-8', '--all', '--names', 'name', '--thumbnails', '--players'];
    assert.equal(runCli([...args, sources], configHome).status, 0);
    assert.deepEqual(state(), before);
  });
});
