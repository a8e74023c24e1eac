#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>

// The folders, the display platform and the bus come from
// run-on-own-bus.sh. Listing the tests needs none of them.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
      ::testing::InitGoogleTest(&argc, argv);
      return RUN_ALL_TESTS();
    }
  }
  if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME") || qEnvironmentVariableIsEmpty("XDG_DATA_HOME")) {
    std::fputs("run the automation tests through run-on-own-bus.sh\n", stderr);
    return 2;
  }
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
