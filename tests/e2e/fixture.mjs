// The tree the pages are made from: names that break naive links or text
// handling, a real picture of each image kind, and files of the other kinds.
// Names are Buffers because one of them is not valid UTF-8.

import fs from 'node:fs';

import { bmp, gif, jpeg } from './pictures.mjs';

const b = (text) => Buffer.from(text, 'utf8');

function filler(size, seed) {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; ++i) bytes[i] = 0x20 + ((i * 7 + seed) % 90);
  return bytes;
}

// Each row: the name's segments below the root (the last one the entry
// itself), and its content; a row without content is a folder.
const kRows = [
  { name: [b('two words.txt')], content: filler(2500, 1) },
  { name: [b('Tom & Jerry.jpg')], content: jpeg() },
  { name: [b('track #1.mp3')], content: filler(1001, 2) },
  { name: [b('100% sure.wav')], content: filler(999, 3) },
  { name: [b('why?.mid')], content: filler(40, 4) },
  { name: [b('say "cheese".gif')], content: gif() },
  { name: [b('<b>bold.bmp')], content: bmp() },
  { name: [b('写真.jpeg')], content: jpeg() },
  { name: [b('日本語のメモ.txt')], content: filler(1000, 5) },
  { name: [b('party 🎉.GIF')], content: gif(14, 9) },
  { name: [Buffer.concat([b('caf'), Buffer.from([0xe9]), b('.BMP')])], content: bmp(6, 6) },
  { name: [b('PHOTO.JPG')], content: jpeg() },
  { name: [b('img-09:10:10.jpg')], content: jpeg() },
  { name: [b('CLIP.MPEG')], content: filler(300, 6) },
  { name: [b('intro.mpg')], content: filler(10, 7) },
  { name: [b('movie.mov')], content: filler(20, 8) },
  { name: [b('index.html')], content: b('<p>hello</p>\n') },
  { name: [b('README')], content: Buffer.alloc(0) },
  { name: [b('my.files')] },
  { name: [b('my.files'), b('readme')], content: filler(12, 9) },
  { name: [b('my.files'), b('sub.dir.v2')] },
  { name: [b('my.files'), b('sub.dir.v2'), b('Beach.JPG')], content: jpeg() },
  { name: [b('my.files'), b('sub.dir.v2'), b('song.MID')], content: filler(2048, 10) },
  { name: [b('音楽')] },
  { name: [b('音楽'), b('曲 #2.midi')], content: filler(64, 11) },
  { name: [b('50% #off?')] },
  { name: [b('50% #off?'), b('x.gif')], content: gif(5, 5) },
  // C1 controls, which HTML reads in a character reference as windows-1252's
  // characters, and a character CP932 cannot hold.
  { name: [b('ctrl \u0080\u0085\u009f.jpg')], content: jpeg() },
  { name: [b('\u0090 € box')] },
  { name: [b('\u0090 € box'), b('€ \u009c.txt')], content: filler(30, 12) },
];

const kKinds = {
  image: ['jpeg', 'jpg', 'bmp', 'gif'],
  sound: ['wav', 'wave', 'mp3', 'mid', 'midi'],
  video: ['mpg', 'mpeg', 'avi', 'mov', 'move'],
};

// The kind goes by the text after the entry's last dot, even when that dot is
// in a folder's name ("my.files/readme" has the extension "files/readme").
function kindOf(pathBytes) {
  const text = pathBytes.toString('latin1');
  const dot = text.lastIndexOf('.');
  const extension = dot < 0 ? '' : text.slice(dot + 1).toLowerCase();
  for (const [kind, extensions] of Object.entries(kKinds)) {
    if (extensions.includes(extension)) return kind;
  }
  return 'other';
}

// Makes one file, or a folder when content is undefined, and returns its
// entry: its full path as bytes, its name as a browser shows it, and its kind.
export function makeEntry(fullPath, content) {
  if (content === undefined) fs.mkdirSync(fullPath);
  else fs.writeFileSync(fullPath, content);
  const slash = fullPath.lastIndexOf(0x2f);
  return {
    path: fullPath,
    shownName: new TextDecoder('utf-8').decode(fullPath.subarray(slash + 1)),
    kind: kindOf(fullPath),
  };
}

// Builds the tree under root and returns the entries of every file and
// folder below it.
export function makeFixture(root) {
  fs.mkdirSync(root, { recursive: true });
  const rootBytes = b(root);
  const slash = b('/');
  return kRows.map(({ name, content }) =>
    makeEntry(Buffer.concat([rootBytes, ...name.flatMap((segment) => [slash, segment])]), content),
  );
}
