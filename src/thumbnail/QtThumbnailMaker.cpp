#include "thumbnail/QtThumbnailMaker.h"

#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>
#include <cerrno>
#include <optional>

#include "media/ContentSignature.h"
#include "media/PictureOrientation.h"
#include "platform/DescriptorIo.h"
#include "platform/SystemReason.h"
#include "thumbnail/HeifPicture.h"
#include "thumbnail/JpegFrame.h"
#include "thumbnail/ThumbnailLimits.h"
#include "thumbnail/WebpPicture.h"

namespace {

// Qt's reader for each kind; a reader other than this one, of the many a
// machine may have installed, is never handed the file.
QByteArray QtFormatOf(EContent content) {
  switch (content) {
    case EContent::Jpeg:
      return "jpeg";
    case EContent::Png:
      return "png";
    case EContent::Gif:
      return "gif";
    case EContent::Bmp:
      return "bmp";
    case EContent::WebP:
      return "webp";
    case EContent::Tiff:
      return "tiff";
    default:
      return QByteArray();
  }
}

// JPEG has no transparency: what a picture leaves clear becomes white, as
// on a page, not black.
QImage Opaque(const QImage& image) {
  if (!image.hasAlphaChannel()) return image;
  QImage opaque(image.size(), QImage::Format_RGB32);
  opaque.fill(Qt::white);
  QPainter painter(&opaque);
  painter.drawImage(0, 0, image);
  painter.end();
  return opaque;
}

// A picture read as stored, turned as its EXIF orientation says: mirrored
// or flipped first, then a quarter clockwise, as Qt's readers turn theirs.
QImage Turned(QImage image, int orientation) {
  static constexpr struct {
    bool m_bMirror, m_bFlip, m_bQuarter;
  } kTurns[9] = {{}, {}, {true, false, false}, {true, true, false}, {false, true, false},
                 {false, true, true}, {false, false, true}, {true, false, true}, {true, true, true}};
  if (orientation < 2 || orientation > 8 || image.isNull()) return image;
  const auto& turn = kTurns[orientation];
  if (turn.m_bMirror || turn.m_bFlip) image = image.mirrored(turn.m_bMirror, turn.m_bFlip);
  if (turn.m_bQuarter) image = image.transformed(QTransform().rotate(90));
  return image;
}

QSize Fitted(const QSize& size, int side) { return size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)); }

QImage FitInto(const QImage& image, int side) {
  if (image.width() <= side && image.height() <= side) return image;
  return image.scaled(Fitted(image.size(), side), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// What the picture declares, checked before it is decoded.
bool WithinLimits(int source, EContent content, const QSize& stored) {
  if (qint64(stored.width()) * stored.height() > kLargestPicturePixels) return false;
  if (content != EContent::Jpeg) return true;
  SJpegFrame frame;
  if (!ReadJpegFrame(source, &frame)) return false;
  return !frame.m_bProgressive || frame.m_nCoefficientBytes <= kLargestCoefficientBytes;
}

// A decoder of one picture: its declared size, then the picture itself,
// upright, at least as large as a given side where it can be read smaller.
class CPictureReader {
 public:
  CPictureReader(int source, EContent content) : m_source(source), m_content(content) {}

  bool Open() {
    if (m_content == EContent::Heif || m_content == EContent::Avif) {
      if (!m_heif.Open(m_source)) return false;
      m_stored = m_upright = m_heif.Size();
      return true;
    }
    const QByteArray format = QtFormatOf(m_content);
    if (format.isEmpty() || !m_file.open(m_source, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return false;
    m_reader.emplace(&m_file, format);
    m_reader->setAutoDetectImageFormat(false);
    m_reader->setAutoTransform(true);
    m_stored = m_reader->size();
    m_bTurned = m_reader->transformation() & QImageIOHandler::TransformationRotate90;
    // Qt's reader leaves a PNG's EXIF alone, which browsers turn it by.
    if (m_content == EContent::Png && m_reader->transformation() == QImageIOHandler::TransformationNone) {
      m_nOwnTurn = CPictureOrientation::OfPng(m_source);
      m_bTurned = CPictureOrientation::TurnsAQuarter(m_nOwnTurn);
    }
    m_upright = m_bTurned ? m_stored.transposed() : m_stored;
    return !m_stored.isEmpty();
  }

  QSize Upright() const { return m_upright; }
  QSize Stored() const { return m_stored; }

  // The picture fitted into `side` by `side`, or larger.
  QImage Read(int side) {
    if (!m_reader) return m_heif.DecodeCovering(side);
    const QSize fitted = Fitted(m_upright, side);
    if (m_content == EContent::WebP && !m_bTurned) {
      QImage image = WebpPicture::Decode(m_source, fitted);
      if (!image.isNull()) return image;
    }
    if (m_reader->supportsOption(QImageIOHandler::ScaledSize) && fitted != m_upright) {
      // The scaled size is of the picture as stored, before it is turned.
      m_reader->setScaledSize(m_bTurned ? fitted.transposed() : fitted);
      m_reader->setQuality(100);  // smooth scaling and the accurate inverse DCT
    }
    return Turned(m_reader->read(), m_nOwnTurn);
  }

 private:
  int m_source;
  EContent m_content;
  CHeifPicture m_heif;
  QFile m_file;
  std::optional<QImageReader> m_reader;
  QSize m_stored, m_upright;
  bool m_bTurned = false;
  int m_nOwnTurn = 1;  // the orientation Qt's reader leaves to this one
};

bool WriteJpeg(const QImage& image, int quality, int fd, QString* reason) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  if (!writer.write(Opaque(image))) return false;
  // From the file's start, whatever the descriptor's offset.
  if (WriteAllAt(fd, jpeg.constData(), jpeg.size(), 0)) return true;
  if (reason) *reason = SystemReason(errno);
  return false;
}

}  // namespace

SThumbnail CQtThumbnailMaker::MakeThumbnail(int source, int box, int destination, const std::atomic<bool>*,
                                            int view) {
  SThumbnail result;
  if (lseek(source, 0, SEEK_SET) != 0) return result;
  const EContent content = CContentSignature::Of(CContentSignature::ReadHead(source));
  if (!CContentSignature::IsPicture(content)) return result;
  // A picture browsers cannot show gets its thumbnail whatever its size,
  // and a copy they can show where one is asked for.
  const bool bUnshown = CContentSignature::NeedsViewCopy(content);
  const bool bCopy = bUnshown && view >= 0;
  CPictureReader reader(source, content);
  if (!reader.Open()) return result;
  const QSize upright = reader.Upright();
  if (!bUnshown && upright.width() <= box && upright.height() <= box) {
    result.m_result = EThumbnail::InsideBox;
    result.m_nWidth = upright.width();
    result.m_nHeight = upright.height();
    return result;
  }
  if (!WithinLimits(source, content, reader.Stored())) return result;

  QImage image = reader.Read(bCopy ? qMax(box, kViewSide) : box);
  if (image.isNull()) return result;
  if (bCopy) {
    image = FitInto(image, kViewSide);
    if (!WriteJpeg(image, kViewQuality, view, &result.m_sReason)) {
      result.m_result = result.m_sReason.isEmpty() ? EThumbnail::Undecodable : EThumbnail::WriteFailed;
      return result;
    }
    result.m_nViewWidth = image.width();
    result.m_nViewHeight = image.height();
  }
  image = FitInto(image, box);
  if (!WriteJpeg(image, kQuality, destination, &result.m_sReason)) {
    result.m_result = result.m_sReason.isEmpty() ? EThumbnail::Undecodable : EThumbnail::WriteFailed;
    return result;
  }
  result.m_result = EThumbnail::Made;
  result.m_nWidth = image.width();
  result.m_nHeight = image.height();
  return result;
}
