// Labelled "large": one drop of 100,000 files gives 100,000 lines, in drop order, and the
// memory it takes follows the lines held, not the bytes digested.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <fstream>

#include "tests/support/ReferenceMd5.h"
#include "tests/support/TempDir.h"
#include "tests/ui/GuiHelpers.h"

namespace {

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Why the files cannot be written in `folder`, or nothing where they can: the blocks and inodes
// they need, with a tenth more for the folder and the file system's own bookkeeping.
std::string LackOfRoomFor(int files, size_t bytesEach, const std::filesystem::path& folder) {
  struct statvfs fs {};
  if (statvfs(folder.c_str(), &fs) != 0) return "cannot read the free space of " + folder.string();
  const auto mib = [](unsigned long long bytes) { return std::to_string(bytes >> 20) + " MiB"; };
  const unsigned long long blocks = (bytesEach + fs.f_frsize - 1) / fs.f_frsize * fs.f_frsize;
  const unsigned long long needed = blocks * files * 11 / 10,
                           free = 1ull * fs.f_bavail * fs.f_frsize;
  if (free < needed) {
    return folder.string() + " has " + mib(free) + " free; the files need " + mib(needed);
  }
  // A file system without a fixed inode count (btrfs, some tmpfs) reports none at all.
  if (fs.f_files != 0 && fs.f_favail < static_cast<fsfilcnt_t>(files) * 11 / 10) {
    return folder.string() + " has " + std::to_string(fs.f_favail) +
           " free inodes; the files need " + std::to_string(files * 11 / 10);
  }
  return "";
}

using ManyFiles = WindowsFixture;

TEST_F(ManyFiles, OneDropOf100000FilesGivesEveryLineInOrder) {
  constexpr int kFiles = 100000;
  TempDir dir;
  if (const std::string lack = LackOfRoomFor(kFiles, 4096, dir.path()); !lack.empty()) {
    // Said on the error stream too, so that a run that skips it does not pass for one that ran.
    std::fprintf(stderr, "SKIPPING the 100,000-file drop: %s (TMPDIR chooses the folder)\n",
                 lack.c_str());
    GTEST_SKIP() << lack;
  }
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
