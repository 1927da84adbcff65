// GoogleTest main for the window tests: one application object for the whole run, as the
// program has. Runs headless (QT_QPA_PLATFORM=offscreen is set by ctest).
//
// ctest runs each window test once per locale and passes the locale the row is named for as
// --expect-locale=NAME; the run then fails at once unless the application object left the C
// library in that locale's charset, so that a row cannot pass in a locale it does not name.
#include <gtest/gtest.h>
#include <langinfo.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/qt/Application.h"

namespace {

constexpr char kExpectLocale[] = "--expect-locale=";

// Takes --expect-locale=NAME out of argv; empty where it is not given (a run by hand).
std::string TakeExpectedLocale(int& argc, char** argv) {
  std::string name;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kExpectLocale, sizeof kExpectLocale - 1) == 0) {
      name = argv[i] + sizeof kExpectLocale - 1;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return name;
}

// The charset nl_langinfo(CODESET) gives in the locale `name`: glibc's name for ASCII in C and
// POSIX, otherwise the part after the dot (zh_CN.GBK: GBK).
std::string CodesetOf(const std::string& name) {
  if (name == "C" || name == "POSIX") return "ANSI_X3.4-1968";
  const size_t dot = name.find('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string expectedLocale = TakeExpectedLocale(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();  // ctest's discovery
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  new TApplication(argc, argv);  // kept to the end, like the program's
  if (!expectedLocale.empty()) {
    const std::string found = nl_langinfo(CODESET);
    if (found != CodesetOf(expectedLocale)) {
      std::fprintf(stderr,
                   "this run is named for the locale %s, but the charset is %s (LC_ALL=%s): is "
                   "the locale generated (scripts/setup.sh) and given by ctest?\n",
                   expectedLocale.c_str(), found.c_str(),
                   qEnvironmentVariableIsSet("LC_ALL") ? qgetenv("LC_ALL").constData() : "unset");
      std::fflush(nullptr);
      std::_Exit(1);
    }
  }
  Application->SetTitle("Sumvane!");
  const int result = RUN_ALL_TESTS();
  std::fflush(nullptr);
  std::_Exit(result);  // workers of destroyed windows may still sleep; nothing waits for them
}
