#include <QByteArray>

#include "FuzzCheck.h"
#include "media/CompanionFolder.h"

// Whatever a page's list holds, the list read from it names only files of
// our own forms, and reads back the same once written again, so a run
// that rewrites a list never loses or adds a name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const CCompanionFolder::SUses uses = CCompanionFolder::ParseUses(text);
  for (const QByteArray& name : uses.m_names) FUZZ_CHECK(CCompanionFolder::IsOwnName(name));
  FUZZ_CHECK(uses.m_bFolder || (uses.m_device == 0 && uses.m_inode == 0));
  const QByteArray written = CCompanionFolder::FormatUses(uses);
  const CCompanionFolder::SUses again = CCompanionFolder::ParseUses(written);
  FUZZ_CHECK(again.m_page == uses.m_page);
  FUZZ_CHECK(again.m_bFolder == uses.m_bFolder && again.m_device == uses.m_device && again.m_inode == uses.m_inode);
  FUZZ_CHECK(again.m_names == uses.m_names);
  FUZZ_CHECK(CCompanionFolder::FormatUses(again) == written);
  return 0;
}
