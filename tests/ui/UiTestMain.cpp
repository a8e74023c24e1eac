#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstring>

// Every process gets folders of its own for the profile and the desktop's
// state, in place before QSettings first looks, so no test touches the real
// user's settings. Listing the tests needs no display, so it makes no
// application.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
      ::testing::InitGoogleTest(&argc, argv);
      return RUN_ALL_TESTS();
    }
  }
  QByteArray base = qgetenv("TMPDIR");
  if (base.isEmpty()) base = "/tmp";
  QByteArray home = base + "/pemtar-ui-test-XXXXXX";
  if (!::mkdtemp(home.data())) return 2;
  for (const char* name : {"config", "data", "cache", "runtime"}) {
    const QByteArray folder = home + "/" + name;
    ::mkdir(folder.constData(), 0700);
  }
  ::setenv("XDG_CONFIG_HOME", (home + "/config").constData(), 1);
  ::setenv("XDG_DATA_HOME", (home + "/data").constData(), 1);
  ::setenv("XDG_CACHE_HOME", (home + "/cache").constData(), 1);
  ::setenv("XDG_RUNTIME_DIR", (home + "/runtime").constData(), 1);
  // An automated start in these tests must not take the name on the user's
  // own session bus.
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");

  QApplication application(argc, argv);
  // Qt's own dialogs, whatever the machine's desktop offers.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  QDir(QFile::decodeName(home)).removeRecursively();
  return result;
}
