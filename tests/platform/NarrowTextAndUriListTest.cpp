#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NarrowText.h"
#include "ScopedLocale.h"
#include "UriList.h"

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

TEST(NarrowText, TrimRemovesOnlyControlCharactersAndBlanksAtTheEnds) {
  EXPECT_EQ(narrow::Trim(" \t\r\n abc d \x01\n"), "abc d");
  EXPECT_EQ(narrow::Trim("   "), "");
  EXPECT_EQ(narrow::Trim("\xA1\xA1x\xA1\xA1"), "\xA1\xA1x\xA1\xA1");  // GBK ideographic blank
}

TEST(NarrowText, ConvertsThroughTheLocalesCharset) {
  {
    ScopedLocale gbk("zh_CN.GBK");
    if (!gbk.active()) GTEST_SKIP() << "zh_CN.GBK locale not generated (scripts/setup.sh does it)";
    EXPECT_EQ(narrow::Codeset(), "GBK");
    EXPECT_EQ(narrow::FromUtf8("测试"), "\xB2\xE2\xCA\xD4");
    EXPECT_EQ(narrow::ToUtf8("\xB2\xE2\xCA\xD4"), "测试");
    EXPECT_EQ(narrow::ToUtf8("a\xFF"), "a\xEF\xBF\xBD");
    // Only single-byte letters change case; a trail byte that looks like "A" stays.
    EXPECT_EQ(narrow::ToLower("ABC\x81\x41Z"), "abc\x81\x41z");
  }
  {
    ScopedLocale utf8("zh_CN.UTF-8");
    ASSERT_TRUE(utf8.active());
    EXPECT_EQ(narrow::FromUtf8("测试"), "测试");
    EXPECT_EQ(narrow::ToUtf8("\xD6\xD0"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(narrow::ToLower("AbC测试"), "abc测试");
  }
  // The plain C locale takes narrow text as UTF-8.
  EXPECT_EQ(narrow::Codeset(), "UTF-8");
}

}  // namespace
