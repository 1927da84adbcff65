// GoogleTest main for the window tests: one application object for the whole run, as the
// program has. Runs headless (QT_QPA_PLATFORM=offscreen is set by ctest).
#include <gtest/gtest.h>

#include "platform/qt/Application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();  // ctest's discovery
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  new TApplication(argc, argv);  // kept to the end, like the program's
  Application->SetTitle("Sumvane!");
  const int result = RUN_ALL_TESTS();
  std::fflush(nullptr);
  std::_Exit(result);  // workers of destroyed windows may still sleep; nothing waits for them
}
