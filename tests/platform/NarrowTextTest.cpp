#include <gtest/gtest.h>

#include <string>

#include "platform/narrowtext/NarrowText.h"
#include "tests/support/ScopedLocale.h"

namespace {

TEST(NarrowText, TrimRemovesOnlyControlCharactersAndBlanksAtTheEnds) {
  const struct {
    const char *text, *trimmed;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {" \t\r\n", ""},
      {" \t\r\n abc d \x01\n", "abc d"},
      {"\x01 D41D8CD98F00B204E9800998ECF8427E \n", "D41D8CD98F00B204E9800998ECF8427E"},
      {"\nA   /tmp/x y\n", "A   /tmp/x y"},  // a whole result line keeps its inner blanks
      {"\xE3\x80\x80"
       "ABC",
       "\xE3\x80\x80"
       "ABC"},                                     // ideographic blank, UTF-8
      {"ABC\xA1\xA1", "ABC\xA1\xA1"},              // ideographic blank, GBK
      {"\xA1\xA1x\xA1\xA1", "\xA1\xA1x\xA1\xA1"},  // the same at both ends
  };
  for (const auto& c : cases) EXPECT_EQ(narrow::Trim(c.text), c.trimmed) << c.text;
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

TEST(NarrowText, EachCharacterTheCharsetLacksBecomesOneDefaultCharacter) {
  ScopedLocale gbk("zh_CN.GBK");
  if (!gbk.active()) GTEST_SKIP() << "zh_CN.GBK locale not generated (scripts/setup.sh does it)";
  EXPECT_EQ(narrow::FromUtf8("\xED\x95\x9C"), "?");      // U+D55C, Hangul: three UTF-8 bytes
  EXPECT_EQ(narrow::FromUtf8("\xF0\x9F\x98\x80"), "?");  // U+1F600, beyond the BMP: four
  EXPECT_EQ(narrow::FromUtf8("a\xED\x95\x9C\xF0\x9F\x98\x80\xE6\xB5\x8B"), "a??\xB2\xE2");
  // A broken piece of UTF-8 counts as one character, a stray continuation byte as one each.
  EXPECT_EQ(narrow::FromUtf8("\xE6\xB5x\x80\x80"), "?x??");
}

TEST(NarrowText, EachNarrowCharacterWithoutAMappingBecomesOneReplacementCharacter) {
  const std::string replacement = "\xEF\xBF\xBD";
  {
    ScopedLocale gbk("zh_CN.GBK");
    if (!gbk.active()) GTEST_SKIP() << "zh_CN.GBK locale not generated (scripts/setup.sh does it)";
    // 0xAAA1 is well formed but in the user-defined area, which GBK leaves unmapped; its trail
    // byte is not read as a character of its own.
    EXPECT_EQ(narrow::ToUtf8("a\xAA\xA1"
                             "b"),
              "a" + replacement + "b");
    EXPECT_EQ(narrow::ToUtf8("\xA1\x40@"), replacement + "@");  // a trail byte in ASCII's range
    // A lead byte before a byte that cannot trail it, or at the end, stands alone.
    EXPECT_EQ(narrow::ToUtf8("\x81\x7F\xB2\xE2"), replacement + "\x7F\xE6\xB5\x8B");
    EXPECT_EQ(narrow::ToUtf8("x\xB2"), "x" + replacement);
  }
  {
    ScopedLocale gb18030("zh_CN.GB18030");
    ASSERT_TRUE(gb18030.active());
    EXPECT_EQ(narrow::ToUtf8("\x81\x30\x81\x30"), "\xC2\x80");  // a four-byte form that maps
    EXPECT_EQ(narrow::ToUtf8("\xFE\x39\xFE\x39z"), replacement + "z");  // beyond U+10FFFF
  }
  {
    ScopedLocale utf8("zh_CN.UTF-8");
    ASSERT_TRUE(utf8.active());
    EXPECT_EQ(narrow::ToUtf8("\xE6\xB5z"), replacement + "z");  // a character cut short
    // Beyond U+10FFFF: iconv lets such forms through, and they must not reach the windows.
    EXPECT_EQ(narrow::ToUtf8("a\xF4\x96\x96\x96z"), "a" + replacement + "z");
    EXPECT_EQ(narrow::ToUtf8("\xF8\x88\x80\x80\x80"),
              replacement + replacement + replacement + replacement + replacement);
    // A surrogate is one broken character; 0xC0 never leads one, so it and the byte after it
    // stand alone.
    EXPECT_EQ(narrow::ToUtf8("\xED\xA0\x80\xC0\xAF"), replacement + replacement + replacement);
    EXPECT_EQ(narrow::ToUtf8("\xF4\x8F\xBF\xBF\xF0\x9F\x98\x80"),
              "\xF4\x8F\xBF\xBF\xF0\x9F\x98\x80");
  }
}

}  // namespace
