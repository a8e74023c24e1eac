#include "thumbnail/HeifPicture.h"

#include <cstring>
#include <memory>

#include "platform/DescriptorIo.h"
#include "thumbnail/HeifLibrary.h"
#include "thumbnail/ThumbnailLimits.h"

namespace {

// libheif's own bound on a side, checked as it parses; the pixels are
// bounded by the caller from the declared size.
constexpr int kLongestSide = 1 << 15;


// Only a picture that was opened has these, so the library is there.
struct SImageFree {
  void operator()(heif_image* image) const { HeifLibrary::Get()->heif_image_release(image); }
};
struct SOptionsFree {
  void operator()(heif_decoding_options* options) const { HeifLibrary::Get()->heif_decoding_options_free(options); }
};

}  // namespace

CHeifPicture::CHeifPicture() = default;

CHeifPicture::~CHeifPicture() {
  if (m_pHandle) m_heif->heif_image_handle_release(m_pHandle);
  if (m_pContext) m_heif->heif_context_free(m_pContext);
}

bool CHeifPicture::Open(int fd) {
  m_heif = HeifLibrary::GetOrSay();
  if (!m_heif) return false;
  const SHeifLibrary& heif = *m_heif;
  if (!ReadWholeFile(fd, kLargestFile, &m_bytes)) return false;
  m_pContext = heif.heif_context_alloc();
  if (!m_pContext) return false;
  heif.heif_context_set_maximum_image_size_limit(m_pContext, kLongestSide);
  if (heif.heif_context_read_from_memory_without_copy(m_pContext, m_bytes.constData(), static_cast<size_t>(m_bytes.size()),
                                                 nullptr)
          .code != heif_error_Ok)
    return false;
  if (heif.heif_context_get_primary_image_handle(m_pContext, &m_pHandle).code != heif_error_Ok) return false;
  // The size after the container's turns and crops.
  m_size = QSize(heif.heif_image_handle_get_width(m_pHandle), heif.heif_image_handle_get_height(m_pHandle));
  return !m_size.isEmpty();
}

QImage CHeifPicture::Decode() { return DecodeHandle(m_pHandle, m_size); }

QImage CHeifPicture::DecodeCovering(int side) {
  if (!m_pHandle) return QImage();
  const SHeifLibrary& heif = *m_heif;
  auto fittedOf = [side](const QSize& size) { return size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)); };
  const QSize fitted = fittedOf(m_size);
  const int count = heif.heif_image_handle_get_number_of_thumbnails(m_pHandle);
  if (count > 0 && count <= kMostThumbnails) {
    heif_item_id ids[kMostThumbnails];
    const int listed = heif.heif_image_handle_get_list_of_thumbnail_IDs(m_pHandle, ids, count);
    // The smallest one that holds the picture fitted into the box and fits
    // into it with the same size, so what is made from it has the size it
    // would have from the whole picture.
    heif_image_handle* best = nullptr;
    QSize bestSize;
    for (int i = 0; i < listed; ++i) {
      heif_image_handle* thumbnail = nullptr;
      if (heif.heif_image_handle_get_thumbnail(m_pHandle, ids[i], &thumbnail).code != heif_error_Ok) continue;
      const QSize size(heif.heif_image_handle_get_width(thumbnail), heif.heif_image_handle_get_height(thumbnail));
      const bool bCovers = size.width() >= fitted.width() && size.height() >= fitted.height() &&
                           size.width() < m_size.width() && fittedOf(size) == fitted;
      if (bCovers && (!best || qint64(size.width()) * size.height() < qint64(bestSize.width()) * bestSize.height())) {
        if (best) heif.heif_image_handle_release(best);
        best = thumbnail;
        bestSize = size;
      } else {
        heif.heif_image_handle_release(thumbnail);
      }
    }
    if (best) {
      QImage image = DecodeHandle(best, bestSize);
      heif.heif_image_handle_release(best);
      if (!image.isNull()) return image;
    }
  }
  return Decode();
}

QImage CHeifPicture::DecodeHandle(heif_image_handle* handle, const QSize& size) {
  if (!handle || qint64(size.width()) * size.height() > kLargestPicturePixels) return QImage();
  const SHeifLibrary& heif = *HeifLibrary::Get();
  const bool bAlpha = heif.heif_image_handle_has_alpha_channel(handle);
  std::unique_ptr<heif_decoding_options, SOptionsFree> options(heif.heif_decoding_options_alloc());
  if (!options) return QImage();
  options->ignore_transformations = 0;
  options->convert_hdr_to_8bit = 1;
  heif_image* decoded = nullptr;
  if (heif.heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                        bAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get())
          .code != heif_error_Ok)
    return QImage();
  std::unique_ptr<heif_image, SImageFree> image(decoded);
  int stride = 0;
  uint8_t* plane = heif.heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  const int width = heif.heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif.heif_image_get_height(image.get(), heif_channel_interleaved);
  // What came out must be what was declared, so the check above held.
  if (!plane || width != size.width() || height != size.height() || stride <= 0) return QImage();
  // The picture is read where the decoder left it, not copied: it is the
  // largest buffer a worker holds.
  return QImage(
      plane, width, height, stride, bAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888,
      [](void* held) { HeifLibrary::Get()->heif_image_release(static_cast<heif_image*>(held)); }, image.release());
}
