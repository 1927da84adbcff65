// Labelled "large": a checksum file that lists 100,000 files, through the main window: every
// verdict right in the box, and the memory it takes follows the names held, not the files read.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>

#include "tests/support/ReferenceMd5.h"
#include "tests/support/TempDir.h"
#include "tests/ui/GuiHelpers.h"
#include "ui/ReadChecksumFiles.h"

namespace {

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

using ManyListedFiles = WindowsFixture;

TEST_F(ManyListedFiles, ACheckOf100000FilesCountsEveryVerdict) {
  constexpr int kFiles = 100000;
  TempDir dir;
  // Empty files: the inodes alone, no blocks. Every 1,000th listed with another digest, every
  // 997th not made.
  const std::string empty = ReferenceMd5Hex(""), other = ReferenceMd5Hex("other");
  std::ofstream sums(dir.path() / "MD5SUMS", std::ios::binary);
  int differ = 0, missing = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = std::string("f").append(std::to_string(i));
    if (i % 997 == 0) {
      ++missing;
    } else {
      std::ofstream(dir.path() / name, std::ios::binary).close();
    }
    const bool differs = i % 1000 == 1;
    differ += differs;
    sums << (differs ? other : empty) << "  " << name << "\n";
  }
  sums.close();
  ASSERT_TRUE(sums) << "could not write the checksum file";
  const long before = PeakResidentKiB();
  QString text;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text();
      box->button(QMessageBox::Ok)->click();
    }
  });
  poll.start();
  FormMain->QueueCheck(ReadChecksumFiles({(dir.path() / "MD5SUMS").string()}));
  ASSERT_TRUE(ProcessUntil([&] { return !text.isEmpty(); }, 600000));
  const QStringList lines = text.split('\n');
  EXPECT_EQ(lines.value(0),
            QString::fromUtf8("MD5值相符：%1 个文件").arg(kFiles - differ - missing));
  EXPECT_TRUE(text.contains(QString::fromUtf8("MD5值不相符：%1 个文件").arg(differ)))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("未找到：%1 个文件").arg(missing)))
      << text.toStdString();
  EXPECT_EQ(FormMain->ResultLineCount(), kFiles - missing);
  const long grown = PeakResidentKiB() - before;
  RecordProperty("peak_rss_growth_kib", std::to_string(grown));
#if !defined(SUMVANE_SANITIZED)  // a sanitizer's own bookkeeping grows with every allocation
  // The results list's 100,000 lines and the check's names: some tens of MB.
  EXPECT_LT(grown, 200 * 1024) << "KiB";
#endif
}

}  // namespace
