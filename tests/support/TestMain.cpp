#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QDir>
#include <QFile>

// QSettings takes its folders from the environment once, on first use, so the
// test profile folder has to be in place before any test runs; the real
// user's settings are never touched.
int main(int argc, char** argv) {
  QByteArray base = qgetenv("TMPDIR");
  if (base.isEmpty()) base = "/tmp";
  QByteArray home = base + "/pemtar-test-XXXXXX";
  if (!::mkdtemp(home.data())) return 2;
  const QByteArray config = home + "/config";
  const QByteArray data = home + "/data";
  ::mkdir(config.constData(), 0700);
  ::mkdir(data.constData(), 0700);
  ::setenv("XDG_CONFIG_HOME", config.constData(), 1);
  ::setenv("XDG_DATA_HOME", data.constData(), 1);

  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  QDir(QFile::decodeName(home)).removeRecursively();
  return result;
}
