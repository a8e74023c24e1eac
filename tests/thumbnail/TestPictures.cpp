#include "TestPictures.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QVector>
#include <cstdlib>

// The left half red, the right half blue, so a turn shows where they went.
QImage Halves(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::blue);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width / 2; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
  return image;
}

QImage Noise(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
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
      const QRgb pixel = qAlpha(image.pixel(x, y)) < 128 ? 0 : image.pixel(x, y) | 0xff000000;
      int index = static_cast<int>(palette.indexOf(pixel));
      if (index < 0) {
        index = static_cast<int>(palette.size());
        palette.push_back(pixel);
        if (pixel == 0) clearIndex = index;
      }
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
  out += '\x08';
  QByteArray data;
  quint32 bits = 0;
  int count = 0;
  auto put = [&](int code) {
    bits |= static_cast<quint32>(code) << count;
    count += 9;
    while (count >= 8) {
      data += static_cast<char>(bits & 0xff);
      bits >>= 8;
      count -= 8;
    }
  };
  for (qsizetype i = 0; i < indexes.size(); ++i) {
    if (i % 250 == 0) put(256);
    put(static_cast<unsigned char>(indexes[i]));
  }
  put(257);
  if (count > 0) data += static_cast<char>(bits & 0xff);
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
QByteArray WithOrientation(QByteArray jpeg, int orientation) {
  QByteArray tiff("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\0\0\0\0\0\0\0", 26);
  tiff[19] = static_cast<char>(orientation);
  const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
  const int length = static_cast<int>(payload.size()) + 2;
  QByteArray segment("\xff\xe1", 2);
  segment += static_cast<char>(length >> 8);
  segment += static_cast<char>(length & 0xff);
  jpeg.insert(2, segment + payload);
  return jpeg;
}

bool IsNear(QRgb pixel, QRgb expected) {
  return std::abs(qRed(pixel) - qRed(expected)) < 40 && std::abs(qGreen(pixel) - qGreen(expected)) < 40 &&
         std::abs(qBlue(pixel) - qBlue(expected)) < 40;
}
