#include "thumbnail/QtThumbnailMaker.h"

#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <cerrno>

#include "platform/DescriptorIo.h"
#include "platform/FileSystem.h"
#include "thumbnail/JpegFrame.h"
#include "thumbnail/ThumbnailLimits.h"

namespace {

// The readers of the picture kinds the page shows inline; other readers a
// machine may have installed are never handed a file.
bool IsPictureFormat(const QByteArray& format) { return format == "jpeg" || format == "gif" || format == "bmp"; }

// JPEG has no transparency: what a GIF leaves clear becomes white, as on a
// page, not black.
QImage Opaque(const QImage& image) {
  if (!image.hasAlphaChannel()) return image;
  QImage opaque(image.size(), QImage::Format_RGB32);
  opaque.fill(Qt::white);
  QPainter painter(&opaque);
  painter.drawImage(0, 0, image);
  painter.end();
  return opaque;
}

// What the picture declares, checked before it is decoded.
bool WithinLimits(int source, const QByteArray& format, const QSize& stored) {
  if (qint64(stored.width()) * stored.height() > kLargestPicturePixels) return false;
  if (format != "jpeg") return true;
  SJpegFrame frame;
  if (!ReadJpegFrame(source, &frame)) return false;
  return !frame.m_bProgressive || frame.m_nCoefficientBytes <= kLargestCoefficientBytes;
}

}  // namespace

SThumbnail CQtThumbnailMaker::MakeThumbnail(int source, int box, int destination, const std::atomic<bool>*) {
  SThumbnail result;
  QFile file;
  // Read through the descriptor the caller checked, from its start.
  if (lseek(source, 0, SEEK_SET) != 0 || !file.open(source, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
    return result;
  // A picture with the wrong extension is still read for what it is.
  QImageReader reader(&file);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  if (!IsPictureFormat(reader.format())) return result;
  const QSize stored = reader.size();
  if (stored.isEmpty()) return result;
  const bool bTurned = reader.transformation() & QImageIOHandler::TransformationRotate90;
  const QSize upright = bTurned ? stored.transposed() : stored;
  if (upright.width() <= box && upright.height() <= box) {
    result.m_result = EThumbnail::InsideBox;
    result.m_nWidth = upright.width();
    result.m_nHeight = upright.height();
    return result;
  }

  if (!WithinLimits(source, reader.format(), stored)) return result;

  const QSize fitted = upright.scaled(box, box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
  // The scaled size is of the picture as stored, before it is turned.
  reader.setScaledSize(bTurned ? fitted.transposed() : fitted);
  reader.setQuality(100);  // smooth scaling and the accurate inverse DCT
  QImage image = reader.read();
  if (image.isNull()) return result;
  if (image.size() != fitted) image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(kQuality);
  if (!writer.write(Opaque(image))) return result;
  // From the file's start, whatever the descriptor's offset.
  if (!WriteAllAt(destination, jpeg.constData(), jpeg.size(), 0)) {
    result.m_sReason = SystemReason(errno);
    result.m_result = EThumbnail::WriteFailed;
    return result;
  }
  result.m_result = EThumbnail::Made;
  result.m_nWidth = image.width();
  result.m_nHeight = image.height();
  return result;
}
