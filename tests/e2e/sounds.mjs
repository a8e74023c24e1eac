// Small sounds for the pages, written byte by byte: a quarter second of
// silence as a plain PCM wave both browsers play, with tags where asked for
// (an ID3v2.4 tag in the wave's "id3 " chunk, its frames in UTF-8).

const syncsafe = (n) => Buffer.from([(n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f]);

// `tags` maps a frame's name (TIT2 the title, TPE1 the artist, TALB the
// album) to its text.
function id3(tags) {
  const frames = Object.entries(tags).map(([frame, text]) => {
    const body = Buffer.concat([Buffer.from([3]), Buffer.from(text, 'utf8')]);
    return Buffer.concat([Buffer.from(frame, 'latin1'), syncsafe(body.length), Buffer.alloc(2), body]);
  });
  const all = Buffer.concat(frames);
  return Buffer.concat([Buffer.from('ID3', 'latin1'), Buffer.from([4, 0, 0]), syncsafe(all.length), all]);
}

function chunk(name, body) {
  const head = Buffer.alloc(8);
  head.write(name, 0, 'latin1');
  head.writeUInt32LE(body.length, 4);
  return Buffer.concat([head, body, Buffer.alloc(body.length % 2)]);
}

export function wave(tags = null) {
  const samples = 2000;
  const format = Buffer.alloc(16);
  format.writeUInt16LE(1, 0);
  format.writeUInt16LE(1, 2);
  format.writeUInt32LE(8000, 4);
  format.writeUInt32LE(16000, 8);
  format.writeUInt16LE(2, 12);
  format.writeUInt16LE(16, 14);
  const parts = [Buffer.from('WAVE', 'latin1'), chunk('fmt ', format), chunk('data', Buffer.alloc(samples * 2))];
  if (tags) parts.push(chunk('id3 ', id3(tags)));
  return chunk('RIFF', Buffer.concat(parts));
}
