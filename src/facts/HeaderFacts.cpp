#include "facts/HeaderFacts.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "media/FactsRecord.h"
#include "platform/DescriptorIo.h"
#include "player/MidiLength.h"

namespace {

// A picture's metadata lies near its start; the rest of a larger file is
// never looked at, and its mapping stays well inside the address space.
constexpr qint64 kMostPictureBytes = qint64(128) << 20;
constexpr qint64 kMostMidiBytes = 16 << 20;
// What the container's probe may read and analyse when its header does not
// say all: a few frames' worth, never the whole file.
constexpr int64_t kProbeBytes = 2 << 20;
constexpr int64_t kAnalyzeMicroseconds = 500000;
constexpr int kIoBufferBytes = 64 << 10;

qint64 SizeOf(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? static_cast<qint64>(status.st_size) : -1;
}

bool TakeDay(const std::string& text, SMediaFacts* facts) {
  return CHeaderFacts::ParseDay(text.c_str(), &facts->m_nTakenYear, &facts->m_nTakenMonth, &facts->m_nTakenDay);
}

// The EXIF of a HEIF's primary picture, which the container keeps as an
// item of its own: four bytes that say where the TIFF header starts past
// them, then the block.
void DecodeHeifExif(heif_image_handle* handle, Exiv2::ExifData* exif) {
  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) != 1) return;
  const size_t size = heif_image_handle_get_metadata_size(handle, id);
  if (size <= 4 || size > static_cast<size_t>(kMostPictureBytes)) return;
  std::string block(size, '\0');
  if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
  const size_t skip = (size_t(bytes[0]) << 24) | (size_t(bytes[1]) << 16) | (size_t(bytes[2]) << 8) | bytes[3];
  if (skip >= size - 4) return;
  const size_t start = 4 + skip;
  Exiv2::ExifParser::decode(*exif, bytes + start, static_cast<uint32_t>(size - start));
}

// A HEIF or AVIF container's primary picture, upright as its own boxes
// turn it, which EXIF's orientation does not: read by libheif from its
// boxes, nothing decoded. Its EXIF into `exif`, when that is given.
bool ReadHeif(const void* data, size_t size, int* width, int* height, Exiv2::ExifData* exif) {
  if (size < 12 || std::memcmp(static_cast<const char*>(data) + 4, "ftyp", 4) != 0) return false;
  heif_context* context = heif_context_alloc();
  if (!context) return false;
  heif_image_handle* handle = nullptr;
  bool bSized = false;
  if (heif_context_read_from_memory_without_copy(context, data, size, nullptr).code == heif_error_Ok &&
      heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
    *width = heif_image_handle_get_width(handle);
    *height = heif_image_handle_get_height(handle);
    bSized = *width > 0 && *height > 0;
    if (exif) DecodeHeifExif(handle, exif);
    heif_image_handle_release(handle);
  }
  heif_context_free(context);
  return bSized;
}

bool ReadPicture(int fd, SMediaFacts* facts) {
  const qint64 size = SizeOf(fd);
  if (size <= 0) return false;
  const size_t mapped = static_cast<size_t>(std::min(size, kMostPictureBytes));
  void* data = mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED) return false;
  bool bRead = false;
  try {
    // Over memory, so the parser opens no path and leaves the descriptor's
    // offset alone; the mapping reads only the pages it touches.
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(static_cast<const Exiv2::byte*>(data), long(mapped));
    image->readMetadata();
    int width = image->pixelWidth();
    int height = image->pixelHeight();
    // Not every HEIF's EXIF is found by the parser; libheif finds its item.
    Exiv2::ExifData heifExif;
    const bool bHeif = ReadHeif(data, mapped, &width, &height, image->exifData().empty() ? &heifExif : nullptr);
    const Exiv2::ExifData& exif = heifExif.empty() ? image->exifData() : heifExif;
    for (const char* key : {"Exif.Photo.DateTimeOriginal", "Exif.Image.DateTimeOriginal", "Exif.Photo.DateTimeDigitized"}) {
      const auto found = exif.findKey(Exiv2::ExifKey(key));
      if (found != exif.end() && TakeDay(found->toString(), facts)) break;
    }
    if (!facts->HasTaken()) {
      const Exiv2::XmpData& xmp = image->xmpData();
      for (const char* key : {"Xmp.exif.DateTimeOriginal", "Xmp.photoshop.DateCreated", "Xmp.xmp.CreateDate"}) {
        const auto found = xmp.findKey(Exiv2::XmpKey(key));
        if (found != xmp.end() && TakeDay(found->toString(), facts)) break;
      }
    }
    if (!facts->HasTaken()) facts->m_nTakenYear = facts->m_nTakenMonth = facts->m_nTakenDay = 0;
    // Orientations 5 to 8 turn the picture a quarter: its upright size is
    // the stored one across.
    const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (!bHeif && orientation != exif.end() && orientation->count() == 1) {
      const long turn = orientation->toLong();
      if (turn >= 5 && turn <= 8) std::swap(width, height);
    }
    if (width > 0 && height > 0) {
      facts->m_nWidth = width;
      facts->m_nHeight = height;
    }
    bRead = true;
  } catch (...) {
    // Any error of the parser's is a file it cannot read.
  }
  munmap(data, mapped);
  return bRead;
}

struct SDescriptorStream {
  int m_fd;
  int64_t m_size;
  int64_t m_at = 0;
};

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
  auto* stream = static_cast<SDescriptorStream*>(opaque);
  ssize_t got;
  do got = pread(stream->m_fd, buffer, static_cast<size_t>(size), stream->m_at);
  while (got < 0 && errno == EINTR);
  if (got < 0) return AVERROR(EIO);
  if (got == 0) return AVERROR_EOF;
  stream->m_at += got;
  return static_cast<int>(got);
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
  auto* stream = static_cast<SDescriptorStream*>(opaque);
  if (whence & AVSEEK_SIZE) return stream->m_size;
  whence &= ~AVSEEK_FORCE;
  int64_t at = offset;
  if (whence == SEEK_CUR) at = stream->m_at + offset;
  else if (whence == SEEK_END) at = stream->m_size + offset;
  else if (whence != SEEK_SET) return -1;
  if (at < 0) return -1;
  stream->m_at = at;
  return at;
}

// A video's frame as it is shown: its sample aspect applied, turned by its
// display matrix.
void TakeFrame(const AVStream* stream, SMediaFacts* facts) {
  const AVCodecParameters* codec = stream->codecpar;
  int64_t width = codec->width;
  int64_t height = codec->height;
  if (width <= 0 || height <= 0) return;
  AVRational aspect = stream->sample_aspect_ratio.num > 0 ? stream->sample_aspect_ratio : codec->sample_aspect_ratio;
  if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den) width = av_rescale(width, aspect.num, aspect.den);
  size_t matrixBytes = 0;
  const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &matrixBytes);
  if (matrix && matrixBytes >= 9 * sizeof(int32_t)) {
    const double degrees = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isfinite(degrees) && static_cast<long>(std::lround(std::fabs(degrees))) % 180 == 90)
      std::swap(width, height);
  }
  if (width > 0 && height > 0 && width <= 1000000 && height <= 1000000) {
    facts->m_nWidth = static_cast<int>(width);
    facts->m_nHeight = static_cast<int>(height);
  }
}

const AVStream* VideoStream(const AVFormatContext* context) {
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream* stream = context->streams[i];
    // A sound's cover picture is a video stream of one frame.
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
      return stream;
  }
  return nullptr;
}

int64_t DurationMs(const AVFormatContext* context) {
  if (context->duration != AV_NOPTS_VALUE && context->duration >= 0) return context->duration / 1000;
  int64_t longest = -1;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream* stream = context->streams[i];
    if (stream->duration == AV_NOPTS_VALUE || stream->duration < 0 || stream->time_base.den <= 0) continue;
    longest = std::max(longest, av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000}));
  }
  return longest;
}

bool ReadContainer(int fd, EFileKind kind, SMediaFacts* facts) {
  SDescriptorStream stream{fd, SizeOf(fd)};
  if (stream.m_size <= 0) return false;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  if (!buffer) return false;
  AVIOContext* io = avio_alloc_context(buffer, kIoBufferBytes, 0, &stream, ReadPacket, nullptr, Seek);
  AVFormatContext* context = io ? avformat_alloc_context() : nullptr;
  bool bRead = false;
  if (context) {
    context->pb = io;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->probesize = kProbeBytes;
    context->max_analyze_duration = kAnalyzeMicroseconds;
    // Frees the context when it fails.
    if (avformat_open_input(&context, nullptr, nullptr, nullptr) == 0) {
      const bool bVideo = kind == EFileKind::Video;
      const AVStream* video = bVideo ? VideoStream(context) : nullptr;
      // Most containers say both in their header; the others need a look at
      // their first packets.
      if (DurationMs(context) < 0 || (video && video->codecpar->width <= 0))
        avformat_find_stream_info(context, nullptr);
      video = bVideo ? VideoStream(context) : nullptr;
      if (video) TakeFrame(video, facts);
      const int64_t duration = DurationMs(context);
      if (duration >= 0) facts->m_nDurationMs = duration;
      bRead = context->nb_streams > 0;
      avformat_close_input(&context);
    }
  }
  if (io) {
    av_freep(&io->buffer);
    avio_context_free(&io);
  } else {
    av_free(buffer);
  }
  return bRead;
}

bool ReadMidi(int fd, SMediaFacts* facts) {
  const QByteArray bytes = ReadUpTo(fd, kMostMidiBytes + 1);
  if (bytes.size() > kMostMidiBytes) return false;
  const double seconds = CMidiLength::Seconds(bytes);
  if (!(seconds >= 0) || seconds > 1e9) return false;
  facts->m_nDurationMs = static_cast<qint64>(std::llround(seconds * 1000));
  return true;
}

}  // namespace

void CHeaderFacts::Begin() {
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  Exiv2::enableBMFF(true);
  Exiv2::XmpParser::initialize();
  // Plugins are found once, before any file is read.
  heif_init(nullptr);
  av_log_set_level(AV_LOG_QUIET);
}

bool CHeaderFacts::ParseDay(const char* text, int* year, int* month, int* day) {
  const auto digits = [&](int at, int count, int* value) {
    *value = 0;
    for (int i = at; i < at + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      *value = *value * 10 + (text[i] - '0');
    }
    return true;
  };
  if (std::strlen(text) < 10) return false;
  const char separator = text[4];
  if ((separator != ':' && separator != '-') || text[7] != separator) return false;
  if (text[10] != 0 && text[10] != ' ' && text[10] != 'T') return false;
  int y, m, d;
  if (!digits(0, 4, &y) || !digits(5, 2, &m) || !digits(8, 2, &d)) return false;
  if (!SFactsRecord::IsPlausibleDay(y, m, d)) return false;
  *year = y;
  *month = m;
  *day = d;
  return true;
}

bool CHeaderFacts::Read(int fd, EFileKind kind, SMediaFacts* facts) {
  *facts = SMediaFacts();
  switch (kind) {
    case EFileKind::Image:
      return ReadPicture(fd, facts);
    case EFileKind::Sound:
      if (CMidiLength::LooksLikeMidi(ReadUpTo(fd, 4))) return ReadMidi(fd, facts);
      return ReadContainer(fd, kind, facts);
    case EFileKind::Video:
      return ReadContainer(fd, kind, facts);
    case EFileKind::Other:
      break;
  }
  return false;
}
