#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/urilist/UriList.h"

namespace {

using Paths = std::vector<std::string>;

TEST(UriList, LocalFileUrlsAreDecodedToTheirExactBytes) {
  const struct {
    const char* list;
    Paths paths;
  } cases[] = {
      {"file:///tmp/a\r\nfile:///tmp/b%20c\r\n", {"/tmp/a", "/tmp/b c"}},
      {"file:///tmp/%D6%D0%CE%C4", {"/tmp/\xD6\xD0\xCE\xC4"}},  // a GBK name, not UTF-8
      {"file://localhost/tmp/x", {"/tmp/x"}},
      {"# a comment\nfile:///tmp/y", {"/tmp/y"}},
      {"https://example.org/f\nsftp://host/f\nsmb://host/f\ntrash:///f\nfile://other/f", {}},
      {"file:///tmp/line%0Abreak", {"/tmp/line\nbreak"}},
      {"file:///tmp/nul%00name\nfile:///tmp/ok", {"/tmp/ok"}},
      {"file:///tmp/bad%zzescape", {"/tmp/bad%zzescape"}},
      {"FILE:///tmp/upper", {"/tmp/upper"}},
      {"file:relative\nfile://", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(LocalPathsFromUriList(c.list), c.paths) << c.list;
}

TEST(UriList, AVeryLongPathStaysWhole) {
  const std::string longName(4000, 'n');
  EXPECT_EQ(LocalPathsFromUriList("file:///" + longName), Paths{"/" + longName});
}

}  // namespace
