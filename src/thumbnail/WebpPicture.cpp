/*
 * Reads the whole file, judges its header and only then allocates the image that libwebp decodes
 * into, with every refusal coming back as the same null image.
 */
#include "thumbnail/WebpPicture.h"

#include <webp/decode.h>

#include <QByteArray>

#include "platform/DescriptorIo.h"
#include "thumbnail/ThumbnailLimits.h"

QImage WebpPicture::Decode(int fd, const QSize& scaled) {
  QByteArray bytes;
  if (scaled.isEmpty() || !ReadWholeFile(fd, kLargestFile, &bytes)) return QImage();
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
  const size_t size = static_cast<size_t>(bytes.size());
  WebPDecoderConfig config;
  // The init comes first because it resets the whole config; it fails when the library's ABI does
  // not match the header's.
  if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(data, size, &config.input) != VP8_STATUS_OK) return QImage();
  const WebPBitstreamFeatures& features = config.input;
  if (features.has_animation || features.width <= 0 || features.height <= 0 ||
      qint64(features.width) * features.height > kLargestPicturePixels || scaled.width() > features.width ||
      scaled.height() > features.height)
    return QImage();
  QImage image(scaled, features.has_alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
  if (image.isNull()) return QImage();
  config.options.use_threads = 0;
  if (scaled != QSize(features.width, features.height)) {
    config.options.use_scaling = 1;
    config.options.scaled_width = scaled.width();
    config.options.scaled_height = scaled.height();
  }
  // Into the picture's own rows, so nothing is copied after.
  config.output.colorspace = features.has_alpha ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.bits();
  // The stride has to be Qt's, which pads rows to four bytes: 101 RGB pixels take 303 bytes but a
  // stride of 304.
  config.output.u.RGBA.stride = static_cast<int>(image.bytesPerLine());
  config.output.u.RGBA.size = static_cast<size_t>(image.sizeInBytes());
  const VP8StatusCode status = WebPDecode(data, size, &config);
  // Frees only what libwebp allocated itself; the external rows stay with the image.
  WebPFreeDecBuffer(&config.output);
  return status == VP8_STATUS_OK ? image : QImage();
}
