#include <gtest/gtest.h>

#include <string>

#include "digest/DigestText.h"
#include "tests/support/ScopedLocale.h"

namespace {

constexpr char kAbc[] = "900150983CD24FB0D6963F7D28E17F72";

TEST(DigestText, AResultLineIsTheDigestThreeBlanksAndTheSubjectAsGiven) {
  const struct {
    const char* subject;
    std::string line;
  } cases[] = {
      {"/tmp/abc", std::string(kAbc) + "   /tmp/abc"},
      {"", std::string(kAbc) + "   "},
      {"  two blanks\tand a tab ", std::string(kAbc) + "     two blanks\tand a tab "},
      {"\xB2\xE2\xCA\xD4", std::string(kAbc) + "   \xB2\xE2\xCA\xD4"},  // bytes, not converted
  };
  for (const auto& c : cases) EXPECT_EQ(ResultLine(kAbc, c.subject), c.line) << c.subject;
}

TEST(DigestText, TheFileAtTheFrontOfTheListIsNotCountedAsWaiting) {
  EXPECT_EQ(FilesWaiting(0), 0u);  // an empty drop: nothing waits, and the count is not -1
  EXPECT_EQ(FilesWaiting(1), 0u);
  EXPECT_EQ(FilesWaiting(2), 1u);
  EXPECT_EQ(FilesWaiting(100000), 99999u);
}

TEST(DigestText, TheWaitingCountIsInTheLocalesCharset) {
  EXPECT_EQ(WaitingCountText(0), "待处理文件数：0");  // the C locale: narrow text is UTF-8
  EXPECT_EQ(WaitingCountText(100000), "待处理文件数：100000");
  ScopedLocale gbk("zh_CN.GBK");
  if (!gbk.active()) GTEST_SKIP() << "zh_CN.GBK locale not generated (scripts/setup.sh does it)";
  EXPECT_EQ(WaitingCountText(3),
            "\xB4\xFD\xB4\xA6\xC0\xED\xCE\xC4\xBC\xFE\xCA\xFD\xA3\xBA"
            "3");
}

TEST(DigestText, ComparisonIsOfTrimmedTextsWithOrWithoutCase) {
  EXPECT_TRUE(SameDigestText(" AbC ", "abc", false));
  EXPECT_FALSE(SameDigestText(" AbC ", "abc", true));
  EXPECT_TRUE(SameDigestText("", "\t", true));
  EXPECT_FALSE(SameDigestText("ABC", "AB C", false));
}

// In GBK a double-byte character's trail byte can fall in "A".."Z" (0x41..0x5A): "丄" is 81 41,
// and 81 61 is another character, "乤". Lower-casing leaves the trail byte alone, so the two
// differ even case-blind, while the single-byte letters around them still fold. In UTF-8 no byte
// of a multi-byte character is below 0x80, so every such byte is a letter of its own.
TEST(DigestText, UnderGbkATrailByteInTheLetterRangeIsNeverLowerCased) {
  const struct {
    const char *first, *second;
    bool same;
  } cases[] = {
      {"\x81\x41", "\x81\x61", false},
      {"ABC\x81\x41", "abc\x81\x41", true},
      {"\x81\x41Z", "\x81\x41z", true},
      {"/tmp/\x81\x41.TXT", "/tmp/\x81\x61.txt", false},
  };
  {
    ScopedLocale gbk("zh_CN.GBK");
    if (!gbk.active()) GTEST_SKIP() << "zh_CN.GBK locale not generated (scripts/setup.sh does it)";
    for (const auto& c : cases) {
      EXPECT_EQ(SameDigestText(c.first, c.second, false), c.same) << c.first << " / " << c.second;
      EXPECT_FALSE(SameDigestText(c.first, c.second, true)) << c.first << " / " << c.second;
    }
  }
  // The same bytes under UTF-8: 0x41 is "A" and folds.
  EXPECT_TRUE(SameDigestText("\x81\x41", "\x81\x61", false));
}

}  // namespace
