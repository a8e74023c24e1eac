#include "thumbnail/HeifPicture.h"

#include <libheif/heif.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "thumbnail/ThumbnailLimits.h"

namespace {

// libheif's own bound on a side, checked as it parses; the pixels are
// bounded by the caller from the declared size.
constexpr int kLongestSide = 1 << 15;

bool ReadWhole(int fd, QByteArray* bytes) {
  struct stat status;
  if (fstat(fd, &status) != 0 || status.st_size <= 0 || status.st_size > CHeifPicture::kLargestFile) return false;
  bytes->resize(static_cast<qsizetype>(status.st_size));
  qsizetype got = 0;
  while (got < bytes->size()) {
    const ssize_t n = pread(fd, bytes->data() + got, static_cast<size_t>(bytes->size() - got), got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += n;
  }
  return true;
}

struct SImageFree {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct SOptionsFree {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

}  // namespace

CHeifPicture::CHeifPicture() = default;

CHeifPicture::~CHeifPicture() {
  if (m_pHandle) heif_image_handle_release(m_pHandle);
  if (m_pContext) heif_context_free(m_pContext);
}

bool CHeifPicture::Open(int fd) {
  if (!ReadWhole(fd, &m_bytes)) return false;
  m_pContext = heif_context_alloc();
  if (!m_pContext) return false;
  heif_context_set_maximum_image_size_limit(m_pContext, kLongestSide);
  if (heif_context_read_from_memory_without_copy(m_pContext, m_bytes.constData(), static_cast<size_t>(m_bytes.size()),
                                                 nullptr)
          .code != heif_error_Ok)
    return false;
  if (heif_context_get_primary_image_handle(m_pContext, &m_pHandle).code != heif_error_Ok) return false;
  // The size after the container's turns and crops.
  m_size = QSize(heif_image_handle_get_width(m_pHandle), heif_image_handle_get_height(m_pHandle));
  return !m_size.isEmpty();
}

QImage CHeifPicture::Decode() {
  if (!m_pHandle || qint64(m_size.width()) * m_size.height() > kLargestPicturePixels) return QImage();
  const bool bAlpha = heif_image_handle_has_alpha_channel(m_pHandle);
  std::unique_ptr<heif_decoding_options, SOptionsFree> options(heif_decoding_options_alloc());
  if (!options) return QImage();
  options->ignore_transformations = 0;
  options->convert_hdr_to_8bit = 1;
  heif_image* decoded = nullptr;
  if (heif_decode_image(m_pHandle, &decoded, heif_colorspace_RGB,
                        bAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get())
          .code != heif_error_Ok)
    return QImage();
  std::unique_ptr<heif_image, SImageFree> image(decoded);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  // What came out must be what was declared, so the check above held.
  if (!plane || width != m_size.width() || height != m_size.height() || stride <= 0) return QImage();
  // The picture is read where the decoder left it, not copied: it is the
  // largest buffer a worker holds.
  return QImage(
      plane, width, height, stride, bAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888,
      [](void* held) { heif_image_release(static_cast<heif_image*>(held)); }, image.release());
}
