// The text of the box that shows a failure (the application object's standard exception box).
#include <gtest/gtest.h>

#include <string>

#include "platform/qt/Application.h"

namespace {

TEST(ExceptionBox, AddsAFullStopOnlyAfterCharactersThatSortAfterIt) {
  const struct {
    std::string message, shown;
  } cases[] = {
      {"", ""},
      {"Disk full", "Disk full."},
      {"Done.", "Done."},
      {"Oops!", "Oops!"},
      {"(see log)", "(see log)"},
      {"code 7", "code 7."},
      {"\xB4\xED\xCE\xF3", "\xB4\xED\xCE\xF3."},  // a double-byte character
  };
  for (const auto& c : cases) EXPECT_EQ(TApplication::ExceptionBoxText(c.message), c.shown);
}

}  // namespace
