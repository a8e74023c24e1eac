#include "thumbnail/QtThumbnailMaker.h"
#include "thumbnail/ThumbnailModuleEntry.h"

// The command line loads this module only for a page with thumbnails, so
// that every other run starts without Qt Gui and the libraries it brings.
extern "C" __attribute__((visibility("default"))) IThumbnailMaker* PemtarThumbnailMaker() {
  static CQtThumbnailMaker maker;
  return &maker;
}
