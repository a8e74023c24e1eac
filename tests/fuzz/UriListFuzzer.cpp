#include <QByteArray>

#include "FuzzCheck.h"
#include "ui/UriList.h"

// Every path read is absolute, no more paths come out than lines went in,
// and a list written back from the paths reads as the same paths.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray list(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const std::vector<QByteArray> paths = CUriList::LocalPaths(list);
  FUZZ_CHECK(static_cast<qsizetype>(paths.size()) <= list.count('\n') + 1);
  QByteArray written;
  for (const QByteArray& path : paths) {
    FUZZ_CHECK(path.startsWith('/'));
    written += "file://" + path.toPercentEncoding("/") + "\r\n";
  }
  FUZZ_CHECK(CUriList::LocalPaths(written) == paths);
  return 0;
}
