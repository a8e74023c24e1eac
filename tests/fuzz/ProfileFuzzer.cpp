#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QStandardPaths>
#include <cstdlib>

#include "FuzzCheck.h"
#include "page/PageSettings.h"
#include "selection/MainChoices.h"

namespace {

QByteArray g_home;
QByteArray g_profile;
long g_nRun = 0;

void WriteProfile(const QByteArray& bytes) {
  const int fd = open(g_profile.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size());
  // QSettings keeps a file it has read and reads it again only when its
  // size or time has changed; each run's file gets a time of its own.
  const timespec times[2] = {{g_nRun, 0}, {g_nRun, 0}};
  ++g_nRun;
  FUZZ_CHECK(futimens(fd, times) == 0);
  close(fd);
}

template <typename Record>
bool Same(const std::vector<SStoredValue<Record>>& table, const Record& a, const Record& b) {
  for (const SStoredValue<Record>& value : table) {
    if (value.m_number && a.*value.m_number != b.*value.m_number) return false;
    if (value.m_text && a.*value.m_text != b.*value.m_text) return false;
  }
  return true;
}

template <typename Record>
bool FlagsAreFlags(const std::vector<SStoredValue<Record>>& table, const Record& record) {
  for (const SStoredValue<Record>& value : table) {
    if (value.m_form == EStoredForm::Flag && record.*value.m_number != 0 && record.*value.m_number != 1) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // QSettings takes its folder from the environment once, so it is set
  // before any profile is opened.
  QByteArray home = QByteArray(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/pemtar-fuzz-profile-XXXXXX";
  FUZZ_CHECK(mkdtemp(home.data()));
  g_home = home;
  atexit([] { QDir(QString::fromUtf8(g_home)).removeRecursively(); });
  setenv("XDG_CONFIG_HOME", home.constData(), 1);
  FUZZ_CHECK(QDir().mkpath(QString::fromUtf8(home + "/Vexby")));
  g_profile = home + "/Vexby/pemtar.conf";
  FUZZ_CHECK(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) == QString::fromUtf8(home));
  return 0;
}

// Whatever the profile holds, flags read as 0 or 1, and what was read,
// stored into an empty profile, reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteProfile(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  SMainChoices choices;
  SPageSettings settings;
  {
    const CProfileStore profile;
    choices = LoadMainChoices(profile);
    settings = LoadPageSettings(profile);
  }
  FUZZ_CHECK(FlagsAreFlags(MainChoiceValues(), choices));
  FUZZ_CHECK(FlagsAreFlags(PageSettingsValues(), settings));
  WriteProfile(QByteArray());
  {
    CProfileStore profile;
    StoreMainChoices(choices, profile);
    StorePageSettings(settings, profile);
    profile.Sync();
  }
  const CProfileStore again;
  FUZZ_CHECK(Same(MainChoiceValues(), choices, LoadMainChoices(again)));
  FUZZ_CHECK(Same(PageSettingsValues(), settings, LoadPageSettings(again)));
  return 0;
}
