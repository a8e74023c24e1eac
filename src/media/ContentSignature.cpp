/*
 * Decides from a file's first bytes whether it is a picture, sound or video, and falls back on its
 * extension when they match nothing. KindOfFile opens the path and hands the descriptor to
 * KindOfOpenFile, which reads the head with ReadHead, classifies it with Of and maps the answer to
 * a page's file kind. Of runs its tests in a fixed order and the first match wins, with the
 * frame-header and packet-spacing tests after the longer signatures. The helpers keep no state and
 * work on the head alone.
 */
#include "media/ContentSignature.h"

#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "page/PathTools.h"
#include "platform/FileDescriptor.h"
#include "platform/SourceFile.h"

namespace {

// The size test comes first, so a short head gives false and `sliced` is never asked for bytes
// that aren't there.
bool At(QByteArrayView head, qsizetype offset, QByteArrayView bytes) {
  return head.size() >= offset + bytes.size() && head.sliced(offset, bytes.size()) == bytes;
}

// Past the end this gives 0x100, which equals no byte, so a comparison there fails. A caller that
// masks the result loses that mark.
unsigned Byte(QByteArrayView head, qsizetype offset) {
  return offset < head.size() ? static_cast<unsigned char>(head[offset]) : 0x100;
}

// Bytes past the end count as 0 here, since 0x100 & 0xFF is 0.
quint32 BigWord(QByteArrayView head, qsizetype offset) {
  quint32 value = 0;
  for (qsizetype i = 0; i < 4; ++i) value = value << 8 | (Byte(head, offset + i) & 0xFF);
  return value;
}

bool OneOf(QByteArrayView value, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (value == QByteArrayView(name)) return true;
  return false;
}

// Names whose containers hold sound or video alike and that say sound.
bool SaysSound(QByteArrayView extension) {
  return OneOf(extension, {"m4a", "m4b", "m4p", "m4r", "aac", "mka", "weba", "wma", "opus", "oga", "3ga"});
}

// Needs at least 12 bytes of head, which Of checks before calling.
EContent FromBrands(QByteArrayView head, QByteArrayView extension) {
  const QByteArrayView major = head.sliced(8, 4);
  if (OneOf(major, {"avif", "avis"})) return EContent::Avif;
  if (OneOf(major, {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs"})) return EContent::Heif;
  // A picture under the general brands names its coding among the
  // compatible ones.
  const qsizetype end = qMin<qsizetype>(head.size(), BigWord(head, 0));
  if (OneOf(major, {"mif1", "msf1", "mif2"})) {
    // The compatible brands start at 16, after the major brand at 8 and the minor version at 12.
    // The box's own size bounds the scan: a box of 24 bytes has brands at 16 and 20 only.
    for (qsizetype at = 16; at + 4 <= end; at += 4)
      if (OneOf(head.sliced(at, 4), {"avif", "avis"})) return EContent::Avif;
    return EContent::Heif;
  }
  if (OneOf(major, {"M4A ", "M4B ", "M4P ", "F4A ", "F4B "})) return EContent::Sound;
  return SaysSound(extension) ? EContent::Sound : EContent::Video;
}

// An MPEG audio frame's header, or ADTS's (layer 0), with no field at a
// value that no stream uses.
bool IsMpegAudioFrame(QByteArrayView head) {
  if (Byte(head, 0) != 0xFF || (Byte(head, 1) & 0xE0) != 0xE0 || Byte(head, 2) > 0xFF) return false;
  const unsigned second = Byte(head, 1);
  if ((second & 0x06) == 0) return (second & 0x18) != 0x08 && (Byte(head, 2) >> 2 & 15) < 13;  // ADTS
  if ((second & 0x18) == 0x08) return false;  // a reserved version
  // FF FB 90 passes: bitrate index 9 and sample rate index 0, where 15 and 3 are the values
  // refused.
  const unsigned third = Byte(head, 2);
  return (third >> 4) != 15 && (third >> 2 & 3) != 3;
}

// Wants the sync byte at three packet starts, as one 0x47 is just a letter G. With 192-byte
// packets these are 4, 196 and 388, all inside the head ReadHead gives.
bool IsTransportStream(QByteArrayView head, qsizetype first, qsizetype packet) {
  for (qsizetype at = first; at < first + 3 * packet; at += packet)
    if (Byte(head, at) != 0x47) return false;
  return true;
}

// A BMP's file header says little; the size of the header after it is one
// of a few.
bool IsBmp(QByteArrayView head) {
  if (!At(head, 0, "BM") || head.size() < 18) return false;
  // Little-endian, so 28 00 00 00 is 40. The size check above keeps Byte's 0x100 from spilling
  // into the next byte's place.
  const quint32 size = Byte(head, 14) | Byte(head, 15) << 8 | Byte(head, 16) << 16 | Byte(head, 17) << 24;
  return size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}

EContent FromOgg(QByteArrayView head) {
  // The first page's one packet names the first stream's coding.
  const qsizetype packet = 27 + Byte(head, 26);
  // "\x80" stands apart from "daala" because d and a are hex digits and would join the escape.
  if (At(head, packet, "\x80theora") || At(head, packet, "OVP80") || At(head, packet, "\x80" "daala"))
    return EContent::Video;
  return EContent::Sound;
}

}  // namespace

EContent CContentSignature::Of(QByteArrayView head, QByteArrayView extension) {
  if (head.size() < 4) return EContent::None;
  if (At(head, 0, "\xFF\xD8\xFF")) return EContent::Jpeg;
  if (At(head, 0, "\x89PNG\r\n\x1A\n")) return EContent::Png;
  if (At(head, 0, "GIF87a") || At(head, 0, "GIF89a")) return EContent::Gif;
  if (IsBmp(head)) return EContent::Bmp;
  // The length is given because a view of a literal ends at its first NUL, which would drop the
  // last byte of "II*\0" from the test.
  if (At(head, 0, QByteArrayView("II*\0", 4)) || At(head, 0, QByteArrayView("MM\0*", 4))) return EContent::Tiff;
  if (At(head, 0, "RIFF") && head.size() >= 12) {
    const QByteArrayView form = head.sliced(8, 4);
    if (form == "WEBP") return EContent::WebP;
    if (OneOf(form, {"WAVE", "RMID"})) return EContent::Sound;
    if (OneOf(form, {"AVI ", "AVIX", "CDXA"})) return EContent::Video;
    // An unknown RIFF form ends the search, leaving the choice to the extension.
    return EContent::None;
  }
  if (At(head, 4, "ftyp") && head.size() >= 12) return FromBrands(head, extension);
  if (head.size() >= 8 && OneOf(head.sliced(4, 4), {"moov", "mdat", "wide", "free", "skip", "pnot"}))
    return EContent::Video;
  if (At(head, 0, "\x1A\x45\xDF\xA3")) return SaysSound(extension) ? EContent::Sound : EContent::Video;
  if (At(head, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11")) return SaysSound(extension) ? EContent::Sound : EContent::Video;
  if (At(head, 0, "OggS")) return FromOgg(head);
  if (At(head, 0, "FORM") && head.size() >= 12 && OneOf(head.sliced(8, 4), {"AIFF", "AIFC"})) return EContent::Sound;
  for (const char* sound : {"fLaC", "ID3", "MThd", ".snd", "#!AMR", "caff", "MAC ", "wvpk", "TTA1", "MPCK"})
    if (At(head, 0, sound)) return EContent::Sound;
  if (IsMpegAudioFrame(head)) return EContent::Sound;
  if (At(head, 0, "FLV\x01") || At(head, 0, ".RMF")) return EContent::Video;
  // Without the explicit length these views would be empty and match every head.
  if (At(head, 0, QByteArrayView("\0\0\x01\xBA", 4)) || At(head, 0, QByteArrayView("\0\0\x01\xB3", 4)))
    return EContent::Video;
  if (IsTransportStream(head, 0, 188) || IsTransportStream(head, 4, 192)) return EContent::Video;
  return EContent::None;
}

QByteArray CContentSignature::ReadHead(int fd) {
  QByteArray head(kHeadBytes, Qt::Uninitialized);
  qsizetype got = 0;
  while (got < head.size()) {
    // pread may return less than asked, so the loop goes on until the buffer is full, the file
    // ends or an error other than EINTR comes; what was read so far is kept.
    const ssize_t n = pread(fd, head.data() + got, static_cast<size_t>(head.size() - got), got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  // Cuts off the part of the uninitialized buffer that was never filled.
  head.truncate(got);
  return head;
}

EFileKind CContentSignature::KindOfFile(const QByteArray& path) {
  QString reason;
  const CFileDescriptor file(OpenSourceFile(path, &reason));
  return KindOfOpenFile(file.Get(), path);
}

EFileKind CContentSignature::KindOfOpenFile(int fd, const QByteArray& path) {
  const QByteArray extension = CPathTools().ExtensionOf(path).toLower();
  const EContent content = fd >= 0 ? CContentSignature::Of(CContentSignature::ReadHead(fd), extension) : EContent::None;
  // IsPicture tests a range of EContent, so a new picture value must stand between Jpeg and Avif.
  if (CContentSignature::IsPicture(content)) return EFileKind::Image;
  if (content == EContent::Sound) return EFileKind::Sound;
  if (content == EContent::Video) return EFileKind::Video;
  return KindOfExtension(extension);
}
