#include <QByteArray>

#include "FuzzCheck.h"
#include "media/ContentSignature.h"

// A name tips only the containers that hold sound or video alike: never a
// picture into media or back, nor anything out of nothing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray head(reinterpret_cast<const char*>(data),
                        static_cast<qsizetype>(qMin<size_t>(size, CContentSignature::kHeadBytes)));
  const EContent content = CContentSignature::Of(head);
  const EContent named = CContentSignature::Of(head, "m4a");
  FUZZ_CHECK(named == content || (CContentSignature::IsMedia(named) && CContentSignature::IsMedia(content)));
  return 0;
}
