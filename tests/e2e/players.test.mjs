// Pages with players made by pemtar-cli --players, opened in headless
// Chromium and Firefox: every player loads what it plays, and the folder
// beside the page keeps exactly the copies the page uses.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { bBrowserFreeChecks, browsersForTests, fileUrlToBytes, makeTempDir, runCli } from './support.mjs';

const kSeconds = 2;
const root = makeTempDir('pemtar-e2e-players-');
const configHome = path.join(root, 'config');
const sources = path.join(root, 'media');
fs.mkdirSync(configHome);
fs.mkdirSync(sources);

function ffmpeg(args, output) {
  const result = spawnSync('ffmpeg', ['-hide_banner', '-nostdin', '-v', 'error', '-y', ...args, output], {
    encoding: 'utf8',
  });
  assert.equal(result.status, 0, `ffmpeg failed for ${output}:\n${result.stderr}`);
}

// Two seconds at 120 beats a minute: four quarter notes.
function midi() {
  const quantity = (n) => {
    const out = [n & 0x7f];
    for (n >>= 7; n; n >>= 7) out.unshift(0x80 | (n & 0x7f));
    return out;
  };
  const events = [...quantity(0), 0xc0, 0];
  for (let i = 0; i < 4; ++i) events.push(...quantity(0), 0x90, 60 + i, 100, ...quantity(480), 0x80, 60 + i, 0);
  events.push(...quantity(0), 0xff, 0x2f, 0);
  const head = Buffer.alloc(14);
  head.write('MThd', 0, 'latin1');
  head.writeUInt32BE(6, 4);
  head.writeUInt16BE(0, 8);
  head.writeUInt16BE(1, 10);
  head.writeUInt16BE(480, 12);
  const track = Buffer.alloc(8);
  track.write('MTrk', 0, 'latin1');
  track.writeUInt32BE(events.length, 4);
  return Buffer.concat([head, track, Buffer.from(events)]);
}

// One file of each kind the page gives a player.
const picture = ['-f', 'lavfi', '-i', `testsrc2=size=640x360:rate=25:duration=${kSeconds}`];
const tone = ['-f', 'lavfi', '-i', `sine=frequency=440:duration=${kSeconds}`];
const kKinds = {
  'clip.mpg': [...picture, ...tone, '-c:v', 'mpeg2video', '-c:a', 'mp2', '-f', 'mpeg'],
  'clip.mpeg': [...picture, ...tone, '-c:v', 'mpeg1video', '-c:a', 'mp2', '-f', 'mpeg'],
  'clip.avi': [...picture, ...tone, '-c:v', 'mpeg4', '-c:a', 'libmp3lame'],
  'clip.mov': [...picture, ...tone, '-c:v', 'libx264', '-c:a', 'aac'],
  'clip.move': [...picture, ...tone, '-c:v', 'mjpeg', '-c:a', 'pcm_s16le', '-f', 'mov'],
  'song.mp3': [...tone, '-c:a', 'libmp3lame'],
  'song.wav': [...tone, '-c:a', 'pcm_s16le'],
  'song.wave': [...tone, '-c:a', 'pcm_s16le', '-f', 'wav'],
};
for (const [name, args] of Object.entries(kKinds)) ffmpeg(args, path.join(sources, name));
fs.writeFileSync(path.join(sources, 'tune.mid'), midi());
fs.writeFileSync(path.join(sources, 'tune.midi'), midi());
const kPlayable = [...Object.keys(kKinds), 'tune.mid', 'tune.midi'].sort();
// A video cut off after its head, and a letter under a sound's name.
fs.writeFileSync(path.join(sources, 'broken.avi'), fs.readFileSync(path.join(sources, 'clip.avi')).subarray(0, 3000));
fs.writeFileSync(path.join(sources, 'letter.mp3'), 'Dear reader,\n'.repeat(300));
const kBad = ['broken.avi', 'letter.mp3'];

const browsers = browsersForTests(root);

function makePage(pagePath, options, env) {
  const result = runCli(['-q', '-o', pagePath, '--codepage', 'utf-8', '--all', '--names', 'name', ...options, sources], configHome, env);
  assert.equal(result.status, 0, `pemtar-cli failed:\n${result.stderr}`);
  return fs.readFileSync(pagePath, 'utf8');
}

// The first cell of each table, by the file its name row names.
function firstCells(page) {
  const cells = {};
  const tables = page.split('<TABLE').slice(1);
  for (const table of tables) {
    const rows = [...table.matchAll(/<TD[^>]*colspan="3">(.*)<\/TD>/g)].map((match) => match[1]);
    const name = rows[1].replace(/<[^>]*>/g, '');
    cells[name] = rows[0];
  }
  return cells;
}

// What the folder holds, and when each file was last written.
function folderState(folder) {
  return Object.fromEntries(
    fs
      .readdirSync(folder)
      .sort()
      .map((name) => [name, fs.statSync(path.join(folder, name)).mtimeMs]),
  );
}

// Runs in the page: loads each player's metadata, as a user's click would.
async function loadPlayers() {
  const players = [...document.querySelectorAll('audio, video')];
  return Promise.all(
    players.map(
      (player) =>
        new Promise((resolve) => {
          const cell = player.closest('td');
          const link = [...cell.querySelectorAll('a')].find((a) => a.textContent === '再生');
          const done = (error) =>
            resolve({
              tag: player.tagName,
              src: player.currentSrc || player.src,
              poster: player.poster || null,
              duration: player.duration,
              error,
              link: link && link.href,
            });
          player.addEventListener('loadedmetadata', () => done(null), { once: true });
          player.addEventListener('error', () => done(player.error ? player.error.code : 'error'), { once: true });
          player.preload = 'metadata';
          player.load();
        }),
    ),
  );
}

describe('players', () => {
  const pageDir = path.join(root, 'page');
  const pagePath = path.join(pageDir, 'index.htm');
  const folder = path.join(pageDir, 'index_files');

  for (const browser of browsers) {
    test(`every kind plays in ${browser.name}, and each play link still opens the original`, { skip: browser.skip }, async () => {
      const page = makePage(pagePath, ['--players']);
      const cells = firstCells(page);
      for (const name of kPlayable) assert.match(cells[name], /^<(AUDIO|VIDEO) controls preload="none" /, name);

      const players = await browser.open(pathToFileURL(pagePath).href, (tab) => tab.evaluate(loadPlayers));
      assert.equal(players.length, kPlayable.length);
      const named = players.map((player) => path.basename(fileUrlToBytes(player.link).toString())).sort();
      assert.deepEqual(named, kPlayable);
      for (const player of players) {
        const original = fileUrlToBytes(player.link).toString();
        const name = path.basename(original);
        assert.equal(path.dirname(original), sources, name);
        assert.equal(player.error, null, `${name} did not load`);
        assert.ok(Math.abs(player.duration - kSeconds) <= 0.5, `${name} lasts ${player.duration} s`);
        const isVideo = name.startsWith('clip.');
        assert.equal(player.tag, isVideo ? 'VIDEO' : 'AUDIO', name);
        // Only what Chromium and Firefox both play is played as it is.
        const played = fileUrlToBytes(player.src).toString();
        if (name === 'song.mp3' || name === 'song.wav') assert.equal(played, original);
        else assert.equal(path.dirname(played), folder, name);
        if (isVideo) {
          assert.equal(path.dirname(fileUrlToBytes(player.poster).toString()), folder, name);
          assert.match(cells[name], / width="320" height="180" /, name);
        }
      }
    });
  }

  test('a file that cannot be converted keeps its plain cell, and without the option the page is as before', { skip: !bBrowserFreeChecks }, () => {
    const withPlayers = firstCells(fs.readFileSync(pagePath, 'utf8'));
    const plainPath = path.join(root, 'plain', 'index.htm');
    const plain = makePage(plainPath, ['--no-players']);
    const plainCells = firstCells(plain);
    for (const name of kBad) assert.equal(withPlayers[name], plainCells[name], name);
    for (const name of kPlayable) assert.match(plainCells[name], /^<A href="[^"]*">再生<\/A>$/, name);
    assert.ok(!fs.existsSync(path.join(root, 'plain', 'index_files')));
    // The same page with the option off by default, from the stored choice.
    assert.equal(makePage(plainPath, []), plain);
  });

  test('copies are reused, and pruned with the thumbnails once unused', { skip: !bBrowserFreeChecks }, () => {
    ffmpeg(['-f', 'lavfi', '-i', 'testsrc2=size=640x480', '-frames:v', '1'], path.join(sources, 'photo.jpg'));
    makePage(pagePath, ['--players', '--thumbnails']);
    const before = folderState(folder);
    const thumbnail = Object.keys(before).filter((name) => /_320x240\.jpg$/.test(name));
    assert.equal(thumbnail.length, 1);
    // Five videos each have a copy and a poster; the misnamed WAV and the
    // two MIDI files a copy each.
    assert.equal(Object.keys(before).filter((name) => /\.(webm|ogg|wav)$/.test(name)).length, 8);
    assert.equal(Object.keys(before).filter((name) => /_320x180\.poster\.jpg$/.test(name)).length, 5);

    makePage(pagePath, ['--players', '--thumbnails']);
    assert.deepEqual(folderState(folder), before, 'a second run wrote nothing');

    // A stopped run's leftover and a file of the user's own. The run's
    // process number is that of a process that has ended.
    const ended = spawnSync('true').pid;
    fs.writeFileSync(path.join(folder, `.${'a'.repeat(32)}.webm.part-${ended}-2`), 'half');
    fs.writeFileSync(path.join(folder, 'notes.txt'), 'mine');
    fs.rmSync(path.join(sources, 'clip.avi'));
    const page = makePage(pagePath, ['--players', '--thumbnails']);
    const after = folderState(folder);
    const gone = Object.keys(before).filter((name) => !(name in after));
    assert.equal(gone.length, 2, `removed: ${gone}`);
    assert.ok(gone.some((name) => name.endsWith('.webm')) && gone.some((name) => name.endsWith('.poster.jpg')));
    for (const name of gone) assert.ok(!page.includes(name));
    assert.ok(thumbnail[0] in after, 'the players kept the thumbnail');
    assert.ok('notes.txt' in after);
    assert.ok(!Object.keys(after).some((name) => name.includes('.part-')));
  });

  test('without its tools the option is refused, naming the packages, and nothing is written', { skip: !bBrowserFreeChecks }, () => {
    const bare = makeTempDir('pemtar-e2e-bare-');
    try {
      const target = path.join(bare, 'page', 'index.htm');
      // A PATH without ffmpeg and fluidsynth.
      const result = runCli(['-q', '-o', target, '--all', '--players', sources], configHome, { PATH: bare });
      assert.equal(result.status, 2);
      assert.equal(
        result.stderr,
        'pemtar-cli: The players need the Debian packages ffmpeg fluidsynth, which are not installed: ' +
          'install them, or give --no-players.\n',
      );
      assert.ok(!fs.existsSync(path.join(bare, 'page')));
      // The rest of the program is unaffected.
      assert.equal(runCli(['-q', '-o', target, '--all', sources], configHome, { PATH: bare }).status, 0);
    } finally {
      fs.rmSync(bare, { recursive: true, force: true });
    }
  });
});
