#include "facts/HeaderFacts.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exiv2/exiv2.hpp>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tiostream.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "facts/ContainerFacts.h"
#include "media/ContentSignature.h"
#include "media/FactsRecord.h"
#include "media/PictureOrientation.h"
#include "platform/DescriptorIo.h"
#include "player/MidiLength.h"
#include "thumbnail/HeifLibrary.h"

namespace {

// A picture's metadata lies near its start; the rest of a larger file is
// never looked at, and its mapping stays well inside the address space.
constexpr qint64 kMostPictureBytes = qint64(128) << 20;
constexpr qint64 kMostMidiBytes = 16 << 20;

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
void DecodeHeifExif(const SHeifLibrary& heif, heif_image_handle* handle, Exiv2::ExifData* exif) {
  heif_item_id id = 0;
  if (heif.heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) != 1) return;
  const size_t size = heif.heif_image_handle_get_metadata_size(handle, id);
  if (size <= 4 || size > static_cast<size_t>(kMostPictureBytes)) return;
  std::string block(size, '\0');
  if (heif.heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
  const size_t skip = (size_t(bytes[0]) << 24) | (size_t(bytes[1]) << 16) | (size_t(bytes[2]) << 8) | bytes[3];
  if (skip >= size - 4) return;
  const size_t start = 4 + skip;
  Exiv2::ExifParser::decode(*exif, bytes + start, static_cast<uint32_t>(size - start));
}

// A HEIF or AVIF container's primary picture, upright as its own boxes
// turn it, which EXIF's orientation does not: read by libheif from its
// boxes, nothing decoded. Its EXIF into `exif`, when that is given.
bool ReadHeif(const SHeifLibrary& heif, const void* data, size_t size, int* width, int* height,
              Exiv2::ExifData* exif) {
  heif_context* context = heif.heif_context_alloc();
  if (!context) return false;
  heif_image_handle* handle = nullptr;
  bool bSized = false;
  if (heif.heif_context_read_from_memory_without_copy(context, data, size, nullptr).code == heif_error_Ok &&
      heif.heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
    *width = heif.heif_image_handle_get_width(handle);
    *height = heif.heif_image_handle_get_height(handle);
    bSized = *width > 0 && *height > 0;
    if (exif) DecodeHeifExif(heif, handle, exif);
    heif.heif_image_handle_release(handle);
  }
  heif.heif_context_free(context);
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
    // Without libheif a HEIF's size is not known: the parser's is the one
    // stored, before the container's own turn.
    Exiv2::ExifData heifExif;
    const bool bContainer = mapped >= 12 && std::memcmp(static_cast<const char*>(data) + 4, "ftyp", 4) == 0;
    const SHeifLibrary* heif = bContainer ? HeifLibrary::GetOrSay() : nullptr;
    if (bContainer && !heif) width = height = 0;
    const bool bHeif = heif && ReadHeif(*heif, data, mapped, &width, &height,
                                        image->exifData().empty() ? &heifExif : nullptr);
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
    // The size as browsers show the picture: turned as its EXIF says for a
    // JPEG or a TIFF; for a PNG only by an eXIf chunk before its data; never
    // for a WebP, whose EXIF neither browser turns it by; a HEIF as its
    // container turns it, already above.
    const EContent content = CContentSignature::Of(QByteArrayView(static_cast<const char*>(data),
                                                                  qsizetype(std::min<size_t>(mapped, 512))));
    int turn = 1;
    if (content == EContent::Png) {
      turn = CPictureOrientation::OfPng(fd);
    } else if (!bHeif && content != EContent::WebP) {
      const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
      if (orientation != exif.end() && orientation->count() == 1) turn = static_cast<int>(orientation->toLong());
    }
    if (CPictureOrientation::TurnsAQuarter(turn)) std::swap(width, height);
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

// TagLib's view of the descriptor: read-only, reading with pread so that
// the descriptor's offset stays as it was.
class CTagStream : public TagLib::IOStream {
 public:
  CTagStream(int fd, int64_t size) : m_fd(fd), m_size(size) {}
  TagLib::FileName name() const override { return ""; }
  TagLib::ByteVector readBlock(unsigned long length) override {
    const int64_t count = std::min<int64_t>(static_cast<int64_t>(length), std::max<int64_t>(0, m_size - m_at));
    TagLib::ByteVector block(static_cast<unsigned int>(count), 0);
    const int64_t got = CDescriptorSource(m_fd, m_size).ReadAt(m_at, block.data(), count);
    block.resize(static_cast<unsigned int>(std::max<int64_t>(0, got)));
    m_at += block.size();
    return block;
  }
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return true; }
  void seek(long offset, Position from) override {
    int64_t at = offset;
    if (from == Current) at += m_at;
    else if (from == End) at += m_size;
    m_at = std::max<int64_t>(0, at);
  }
  long tell() const override { return static_cast<long>(m_at); }
  long length() override { return static_cast<long>(m_size); }
  void truncate(long) override {}

 private:
  int m_fd;
  int64_t m_size;
  int64_t m_at = 0;
};

// TagLib's own notes on what it met in a file go nowhere.
class CQuietTagLib : public TagLib::DebugListener {
 public:
  void printMessage(const TagLib::String&) override {}
};

QByteArray TagText(const TagLib::String& text) {
  const std::string bytes = text.to8Bit(true);
  return SMediaTags::Cleaned(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void TakeTags(const TagLib::Tag* tag, SMediaTags* tags) {
  if (!tag || !tags) return;
  tags->m_title = TagText(tag->title());
  tags->m_artist = TagText(tag->artist());
  tags->m_album = TagText(tag->album());
}

// The file as the sound tags library reads it, by its content: its tags,
// and with `bLength` its length, where the library knows the container.
bool ReadTagged(int fd, int64_t size, bool bLength, SMediaFacts* facts, SMediaTags* tags) {
  CTagStream stream(fd, size);
  const TagLib::FileRef file(&stream, bLength, TagLib::AudioProperties::Average);
  if (file.isNull()) return false;
  TakeTags(file.tag(), tags);
  if (bLength && file.audioProperties()) {
    const int ms = file.audioProperties()->lengthInMilliseconds();
    // Zero is what the library says when it could not tell.
    if (ms > 0) facts->m_nDurationMs = ms;
  }
  return true;
}

// A sound's or a video's facts: the containers that the sound tags library
// does not read, or whose length it reads wrongly (a chained Ogg's, a
// video's), by the readers of our own; the rest by the library. A video in
// a container neither reads (MPEG streams, FLV) gets no facts.
bool ReadContainer(int fd, EFileKind kind, SMediaFacts* facts, SMediaTags* tags) {
  const int64_t size = SizeOf(fd);
  if (size <= 0) return false;
  const QByteArray head = ReadUpTo(fd, 16);
  const auto* start = reinterpret_cast<const unsigned char*>(head.constData());
  const CContainerFacts::EContainer container = CContainerFacts::ContainerOf(start, static_cast<size_t>(head.size()));
  if (container != CContainerFacts::EContainer::Unknown) {
    SContainerFacts read;
    if (!CContainerFacts::Read(CDescriptorSource(fd, size), container, &read)) return false;
    facts->m_nDurationMs = read.m_nDurationMs;
    if (kind == EFileKind::Video) {
      facts->m_nWidth = read.m_nWidth;
      facts->m_nHeight = read.m_nHeight;
    }
    // Tags where the library knows them: MP4 atoms, Vorbis comments.
    if (container == CContainerFacts::EContainer::Mp4 || container == CContainerFacts::EContainer::Ogg)
      ReadTagged(fd, size, false, facts, tags);
    return true;
  }
  // As a video, only ASF: what else the library takes by its content is sound,
  // and a video stream could pass for one.
  static const unsigned char kAsf[] = {0x30, 0x26, 0xb2, 0x75, 0x8e, 0x66, 0xcf, 0x11};
  if (kind == EFileKind::Video && !(head.size() >= 8 && std::memcmp(start, kAsf, 8) == 0)) return false;
  return ReadTagged(fd, size, true, facts, tags);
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
  // The library and its plugins are found once, before any file is read.
  HeifLibrary::Get();
  static CQuietTagLib quiet;
  TagLib::setDebugListener(&quiet);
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

bool CHeaderFacts::Read(int fd, EFileKind kind, SMediaFacts* facts, SMediaTags* tags) {
  *facts = SMediaFacts();
  if (tags) *tags = SMediaTags();
  switch (kind) {
    case EFileKind::Image:
      return ReadPicture(fd, facts);
    case EFileKind::Sound:
      if (CMidiLength::LooksLikeMidi(ReadUpTo(fd, 4))) return ReadMidi(fd, facts);
      return ReadContainer(fd, kind, facts, tags);
    case EFileKind::Video:
      return ReadContainer(fd, kind, facts, tags);
    case EFileKind::Other:
      break;
  }
  return false;
}
