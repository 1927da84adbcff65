// Labelled "large": one drop of 100,000 files gives 100,000 lines, in drop order, and the
// memory it takes follows the lines held, not the bytes digested.
#include <gtest/gtest.h>

#include <fstream>

#include "GuiHelpers.h"
#include "ReferenceMd5.h"
#include "TempDir.h"

namespace {

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

using ManyFiles = WindowsFixture;

TEST_F(ManyFiles, OneDropOf100000FilesGivesEveryLineInOrder) {
  constexpr int kFiles = 100000;
  TempDir dir;
  std::vector<std::string> paths;
  QString expected;
  for (int i = 0; i < kFiles; ++i) {
    // 4 KiB each, 400 MB in all; every content differs.
    const std::string content = PatternBytes(4096, static_cast<uint32_t>(i));
    paths.push_back(dir.Write(std::to_string(i), content));
    expected += QString::fromStdString(ReferenceMd5Hex(content)) + "   " +
                QString::fromStdString(paths.back()) + "\n";
  }
  const long before = ResidentKiB();
  ASSERT_TRUE(DropOnto(FormMain, UriListOf(paths), QPoint(300, 200)));
  ASSERT_TRUE(ProcessUntil([&] { return FormMain->ResultLineCount() == kFiles; }, 600000));
  FormMain->FlushPendingChanges();
  EXPECT_EQ(FormMain->mmoMD5->toPlainText(), expected);
  const long grown = ResidentKiB() - before;
  RecordProperty("rss_growth_kib", std::to_string(grown));
#if !defined(SUMVANE_SANITIZED)  // a sanitizer's own bookkeeping grows with every allocation
  // The text held is about 10 MB (as UTF-16, twice that, plus its layout); 400 MB were digested.
  EXPECT_LT(grown, 150 * 1024) << "KiB";
#endif
}

}  // namespace
