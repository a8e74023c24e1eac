#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include "page/FileKind.h"

// What a file's first bytes say it holds, whatever its name. Reading them
// costs one small read, so a folder of documents never reaches a decoder.
enum class EContent {
  None,  // no signature this program knows
  Jpeg,
  Png,
  Gif,
  Bmp,
  WebP,
  Tiff,
  Heif,  // HEIC and the rest of HEIF but AVIF
  Avif,
  Sound,  // a container of sound, or one that usually holds sound alone
  Video,  // a container that usually holds video
};

class CContentSignature {
 public:
  // How many bytes Of looks at, at most.
  static constexpr int kHeadBytes = 512;

  // `extension` is the name's own, lower-cased: for a container that holds
  // sound or video alike (Matroska, ASF, MP4) it tips the guess.
  static EContent Of(QByteArrayView head, QByteArrayView extension = {});
  // The first bytes of the file open at `fd`, from its start, without
  // moving its offset.
  static QByteArray ReadHead(int fd);

  // The kind a page job takes the file at `path` as: by its first bytes
  // where they say, by its name's kind otherwise, as for a file that cannot
  // be opened.
  static EFileKind KindOfFile(const QByteArray& path);
  // The same for the file at `path` already open at `fd`.
  static EFileKind KindOfOpenFile(int fd, const QByteArray& path);

  static bool IsPicture(EContent content) { return content >= EContent::Jpeg && content <= EContent::Avif; }
  static bool IsMedia(EContent content) { return content == EContent::Sound || content == EContent::Video; }
  // Pictures no browser shows, so the page shows a copy of them.
  static bool NeedsViewCopy(EContent content) { return content == EContent::Heif || content == EContent::Tiff; }
};
