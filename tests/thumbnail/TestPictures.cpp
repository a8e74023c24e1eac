/*
 * Draws small pictures in memory and encodes them, with Qt where it has a writer, by hand for GIF
 * and with libheif for HEIC and AVIF. A second group of functions takes finished bytes and splices
 * in an EXIF orientation, or overwrites a size field so that the file lies about itself. The
 * orientation functions share one TIFF block and differ only in the container framed around it.
 * Nothing is kept between calls: arguments taken by value are patched as local copies and
 * returned.
 */
#include "TestPictures.h"

#include <libheif/heif.h>

#include <cstring>

#include <QBuffer>
#include <QRandomGenerator>
#include <QVector>
#include <cstdlib>

// The left half red, the right half blue, so a turn shows where they went.
QImage Halves(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::blue);
  // An odd width leaves the middle column blue: at width 5, only x 0 and 1 turn red.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width / 2; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
  return image;
}

QImage Noise(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  // The fixed seed gives the same pixels on each run, so a test that encodes them twice compares
  // like with like.
  QRandomGenerator random(7);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, random.generate() | 0xff000000);
  return image;
}

QByteArray Encode(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, 95);
  return bytes;
}

// Qt reads GIF but cannot write it. Every code is a literal and the table
// is cleared before it needs wider codes, which any reader decodes.
QByteArray Gif(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  QVector<QRgb> palette;
  QByteArray indexes;
  int clearIndex = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Pixels under half opacity collapse to 0. Opaque ones get alpha 255, so 0 can only mean
      // transparent.
      const QRgb pixel = qAlpha(image.pixel(x, y)) < 128 ? 0 : image.pixel(x, y) | 0xff000000;
      int index = static_cast<int>(palette.indexOf(pixel));
      if (index < 0) {
        index = static_cast<int>(palette.size());
        palette.push_back(pixel);
        if (pixel == 0) clearIndex = index;
      }
      // The index is stored in one byte, so the picture may hold at most 256 distinct colours,
      // transparency included.
      indexes += static_cast<char>(index);
    }
  }
  auto word = [](QByteArray& out, int value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>(value >> 8);
  };
  QByteArray out("GIF89a");
  word(out, image.width());
  word(out, image.height());
  out += "\xf7";  // a global table of 256 colours
  out += QByteArray(2, '\0');
  for (int i = 0; i < 256; ++i) {
    const QRgb colour = i < palette.size() ? palette[i] : 0;
    out += static_cast<char>(qRed(colour));
    out += static_cast<char>(qGreen(colour));
    out += static_cast<char>(qBlue(colour));
  }
  if (clearIndex >= 0) {
    // A graphic control extension whose flag marks the next index as transparent. The explicit
    // length is needed because the bytes contain zeros.
    out += QByteArray("\x21\xf9\x04\x01\0\0", 6);
    out += static_cast<char>(clearIndex);
    out += '\0';
  }
  out += ',';
  word(out, 0);
  word(out, 0);
  word(out, image.width());
  word(out, image.height());
  out += '\0';
  // Minimum code size 8: literals are 0 to 255, 256 clears the table, 257 ends the data, and codes
  // start 9 bits wide.
  out += '\x08';
  QByteArray data;
  quint32 bits = 0;
  int count = 0;
  auto put = [&](int code) {
    // Codes are packed from the low bit up. At most 7 bits wait from the call before, so 16 are
    // held at the peak.
    bits |= static_cast<quint32>(code) << count;
    count += 9;
    while (count >= 8) {
      data += static_cast<char>(bits & 0xff);
      bits >>= 8;
      count -= 8;
    }
  };
  for (qsizetype i = 0; i < indexes.size(); ++i) {
    // A reader adds one entry per literal after the first, from 258 on. 250 literals reach entry
    // 506, below the 512 where codes would grow to 10 bits. At i = 0 this also writes the opening
    // clear.
    if (i % 250 == 0) put(256);
    put(static_cast<unsigned char>(indexes[i]));
  }
  put(257);
  if (count > 0) data += static_cast<char>(bits & 0xff);
  // GIF data goes in blocks of at most 255 bytes, each after its length; the zero written
  // afterwards ends the chain.
  for (qsizetype i = 0; i < data.size(); i += 255) {
    const QByteArray block = data.mid(i, 255);
    out += static_cast<char>(block.size());
    out += block;
  }
  out += '\0';
  out += ';';
  return out;
}

// A JPEG whose EXIF block gives the orientation, as a camera held upright
// writes it: a big-endian TIFF header and one IFD entry.
namespace {

// EXIF's TIFF structure with the orientation alone in its IFD0.
QByteArray OrientationTiff(int orientation) {
  // 8 bytes of header, a count of one entry, then tag 0x0112 as one short, its value field and a
  // zero offset for no further IFD: 26 bytes.
  QByteArray tiff("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\0\0\0\0\0\0\0", 26);
  // The short sits at the front of its 4-byte field, at bytes 18 and 19, so the low byte is 19.
  tiff[19] = static_cast<char>(orientation);
  return tiff;
}

void PutBig32(QByteArray& bytes, quint32 value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xff);
}

void PutLittle(QByteArray& bytes, quint32 value, int count) {
  for (int i = 0; i < count; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
}

quint32 Crc32(const QByteArray& bytes) {
  quint32 crc = 0xffffffffu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    // The subtraction makes a mask of all ones when the low bit is set and of zeros otherwise, so
    // the polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace

QByteArray WithPngOrientation(QByteArray png, int orientation, bool bBeforeData) {
  const QByteArray tiff = OrientationTiff(orientation);
  QByteArray chunk;
  PutBig32(chunk, static_cast<quint32>(tiff.size()));
  const QByteArray typed = "eXIf" + tiff;
  chunk += typed;
  // PNG's checksum covers the type and the data but not the length, hence the separate `typed`.
  PutBig32(chunk, Crc32(typed));
  // A chunk's 4-byte length stands before its type, so stepping back 4 lands between two chunks.
  const qsizetype at = bBeforeData ? png.indexOf("IDAT") - 4 : png.indexOf("IEND") - 4;
  png.insert(at, chunk);
  return png;
}

QByteArray WithWebpOrientation(const QByteArray& webp, int width, int height, int orientation) {
  QByteArray body("WEBP");
  body += "VP8X";
  PutLittle(body, 10, 4);
  body += QByteArray("\x08\0\0\0", 4);  // EXIF present
  // VP8X stores each dimension less one in 3 bytes: 800 is written as 799.
  PutLittle(body, static_cast<quint32>(width - 1), 3);
  PutLittle(body, static_cast<quint32>(height - 1), 3);
  // Skips the old RIFF tag, size and WEBP tag, which are written anew here. The input must be a
  // plain WebP without a VP8X chunk of its own.
  body += webp.mid(12);  // the picture's own chunk
  const QByteArray tiff = OrientationTiff(orientation);
  body += "EXIF";
  PutLittle(body, static_cast<quint32>(tiff.size()), 4);
  // RIFF chunks are padded to an even length; 26 bytes need no padding.
  body += tiff;
  QByteArray file("RIFF");
  PutLittle(file, static_cast<quint32>(body.size()), 4);
  return file + body;
}

QByteArray WithOrientation(QByteArray jpeg, int orientation) {
  const QByteArray tiff = OrientationTiff(orientation);
  const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
  // The segment length counts its own two bytes but not the marker: 6 + 26 + 2 = 34.
  const int length = static_cast<int>(payload.size()) + 2;
  QByteArray segment("\xff\xe1", 2);
  segment += static_cast<char>(length >> 8);
  segment += static_cast<char>(length & 0xff);
  // Offset 2 is just past the start-of-image marker.
  jpeg.insert(2, segment + payload);
  return jpeg;
}

// Allows for lossy coding: each colour channel may be off by up to 39, and alpha is ignored.
bool IsNear(QRgb pixel, QRgb expected) {
  return std::abs(qRed(pixel) - qRed(expected)) < 40 && std::abs(qGreen(pixel) - qGreen(expected)) < 40 &&
         std::abs(qBlue(pixel) - qBlue(expected)) < 40;
}

namespace {

heif_error WriteInto(heif_context*, const void* data, size_t size, void* userdata) {
  static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), static_cast<qsizetype>(size));
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

}  // namespace

namespace {

// The caller must release the returned image.
heif_image* HeifImageOf(const QImage& picture) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  heif_image* image = nullptr;
  heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  // Rows are copied singly because both sides may pad them: 5 pixels take 15 bytes, but a QImage
  // line takes 16.
  for (int y = 0; y < rgb.height(); ++y) memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
  return image;
}

}  // namespace

QByteArray Heif(const QImage& picture, bool bAvif, const QByteArray& exifTiff, const QImage& thumbnail,
                int thumbnailSide) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(context, bAvif ? heif_compression_AV1 : heif_compression_HEVC, &encoder);
  heif_encoder_set_lossy_quality(encoder, 60);
  if (bAvif) heif_encoder_set_parameter(encoder, "speed", "10");
  heif_image* image = HeifImageOf(picture);
  heif_image_handle* handle = nullptr;
  heif_context_encode_image(context, image, encoder, nullptr, &handle);
  // The metadata and the thumbnail attach to the picture's handle, so the picture has to be
  // encoded first.
  if (!exifTiff.isEmpty()) heif_context_add_exif_metadata(context, handle, exifTiff.constData(), int(exifTiff.size()));
  if (thumbnailSide > 0) {
    heif_image* small = HeifImageOf(thumbnail);
    heif_image_handle* made = nullptr;
    heif_context_encode_thumbnail(context, small, handle, encoder, nullptr, thumbnailSide, &made);
    if (made) heif_image_handle_release(made);
    heif_image_release(small);
  }
  heif_image_handle_release(handle);
  heif_image_release(image);
  heif_encoder_release(encoder);
  QByteArray bytes;
  heif_writer writer = {1, WriteInto};
  // `bytes` reaches WriteInto as its userdata. The context holds the encoded items, so it is freed
  // only after this.
  heif_context_write(context, &writer, &bytes);
  heif_context_free(context);
  return bytes;
}

QByteArray WithBoxWord(QByteArray heif, const char* type, int offset, quint32 value) {
  const qsizetype at = heif.indexOf(type);
  if (at < 0) return heif;
  // `offset` counts from just after the type. In an `ispe` box, 4 bytes of version and flags come
  // first, so 4 reaches the width and 8 the height. A type that is not found leaves the file
  // unchanged.
  const qsizetype word = at + 4 + offset;
  for (int i = 0; i < 4; ++i) heif[word + i] = char(value >> (24 - 8 * i));
  return heif;
}

QByteArray TiffClaiming(QByteArray tiff, quint32 width, quint32 height) {
  const bool bLittle = tiff.startsWith("II");
  auto read = [&](qsizetype at, int bytes) {
    quint32 value = 0;
    // Goes from the least significant byte up, which is the first in an "II" file and the last
    // otherwise.
    for (int i = 0; i < bytes; ++i)
      value |= quint32(uchar(tiff[at + (bLittle ? i : bytes - 1 - i)])) << (8 * i);
    return value;
  };
  auto write = [&](qsizetype at, int bytes, quint32 value) {
    for (int i = 0; i < bytes; ++i) tiff[at + (bLittle ? i : bytes - 1 - i)] = char(value >> (8 * i));
  };
  const qsizetype directory = read(4, 4);
  const int entries = int(read(directory, 2));
  for (int e = 0; e < entries; ++e) {
    // The directory is a 2-byte count followed by 12-byte entries: tag, type, count, value.
    const qsizetype entry = directory + 2 + 12 * e;
    const quint32 tag = read(entry, 2);
    if (tag != 256 && tag != 257) continue;
    // Left as a short, a big-endian 640, stored as 00 00 02 80, would be read from its first two
    // bytes as 0.
    write(entry + 2, 2, 4);  // a long, whatever it was
    write(entry + 8, 4, tag == 256 ? width : height);
  }
  return tiff;
}
