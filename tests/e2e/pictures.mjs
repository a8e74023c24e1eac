// Small real pictures for the fixture tree. The BMP and the GIF are written
// here byte by byte; the JPEG is a 16x12 gradient made once with ffmpeg's
// built-in "gradients" source, since a JPEG encoder is too much to carry.

const kJpeg = Buffer.from(
  '/9j/4AAQSkZJRgABAgAAAQABAAD/2wBDAAgQEBMQExYWFhYWFhoYGhsbGxoaGhobGxsdHR0iIiId' +
    'HR0bGx0dICAiIiUmJSMjIiMmJigoKDAwLi44ODpFRVP/xABeAAEBAQAAAAAAAAAAAAAAAAAEAgYB' +
    'AQEBAQAAAAAAAAAAAAAAAAYFBAcQAAIDAQEAAAAAAAAAAAAAAAABAgMxEQQRAAICAwEBAQAAAAAA' +
    'AAAAAAACBAESIREDBTH/wAARCAAMABADARIAAhIAAxIA/9oADAMBAAIRAxEAPwC6I9Y/zLBhO9MV' +
    '4QvotewzGTtlOJVaNRVHkRCxHNJT5OYHvrWMfFcVNK/lH//Z',
  'base64',
);

export function jpeg() {
  return Buffer.from(kJpeg);
}

// A 24-bit bottom-up BMP with a diagonal two-colour pattern.
export function bmp(width = 12, height = 8) {
  const rowBytes = Math.ceil((width * 3) / 4) * 4;
  const pixelBytes = rowBytes * height;
  const file = Buffer.alloc(54 + pixelBytes);
  file.write('BM', 0, 'latin1');
  file.writeUInt32LE(file.length, 2);
  file.writeUInt32LE(54, 10);
  file.writeUInt32LE(40, 14);
  file.writeInt32LE(width, 18);
  file.writeInt32LE(height, 22);
  file.writeUInt16LE(1, 26);
  file.writeUInt16LE(24, 28);
  file.writeUInt32LE(pixelBytes, 34);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const at = 54 + y * rowBytes + x * 3;
      const light = (x + y) % 4 < 2;
      file[at] = light ? 0x30 : 0xc0; // blue
      file[at + 1] = light ? 0xa0 : 0x40; // green
      file[at + 2] = light ? 0xf0 : 0x20; // red
    }
  }
  return file;
}

// A GIF89a of four colours. The LZW stream sends a clear code before every
// pixel, so the code width stays at three bits and no table is needed.
export function gif(width = 10, height = 6) {
  const clear = 4;
  const end = 5;
  const codes = [];
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) codes.push(clear, (x >> 1) % 2 === y % 2 ? 1 : 2 + (y % 2));
  }
  codes.push(end);

  const data = [];
  let acc = 0;
  let bits = 0;
  for (const code of codes) {
    acc |= code << bits;
    bits += 3;
    while (bits >= 8) {
      data.push(acc & 0xff);
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) data.push(acc & 0xff);

  const blocks = [];
  for (let i = 0; i < data.length; i += 255) {
    const chunk = data.slice(i, i + 255);
    blocks.push(chunk.length, ...chunk);
  }

  const head = Buffer.alloc(13);
  head.write('GIF89a', 0, 'latin1');
  head.writeUInt16LE(width, 6);
  head.writeUInt16LE(height, 8);
  head[10] = 0x81; // global colour table of 2^(1+1) entries
  const palette = Buffer.from([0xff, 0xff, 0xff, 0xe0, 0x30, 0x30, 0x20, 0x80, 0x20, 0x20, 0x40, 0xd0]);
  const descriptor = Buffer.alloc(10);
  descriptor[0] = 0x2c;
  descriptor.writeUInt16LE(width, 5);
  descriptor.writeUInt16LE(height, 7);
  return Buffer.concat([head, palette, descriptor, Buffer.from([2, ...blocks, 0, 0x3b])]);
}
