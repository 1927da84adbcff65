// A check of checksum files through the real file worker: each listed file's verdict line in the
// file's order, its result line as for a drop, and one verdict once the last listed file is done,
// whatever else is dropped before or after.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "digest/ChecksumFile.h"
#include "support/FakeUiThread.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/ReferenceMd5.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "workers/CheckRuns.h"
#include "workers/MD5File.h"

namespace {

using Lines = std::vector<std::string>;

std::string Lower(std::string hex) {
  std::transform(hex.begin(), hex.end(), hex.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return hex;
}

struct CheckFixture : ::testing::Test {
  TempDir dir;
  FakeUiThread ui;
  RecordingWindow window;
  std::shared_ptr<PendingFileList> list = std::make_shared<PendingFileList>();
  std::shared_ptr<CheckRuns> checks = std::make_shared<CheckRuns>();
  std::shared_ptr<TMD5File> worker =
      TThread::Create<TMD5File>(list, ui.handOver(), &window, checks);
  std::mutex outMutex;
  Lines out;  // the verdict lines, as standard output gets them

  // As the window does for `sumvane --check FILES...`.
  void Check(const std::vector<std::string>& sumFiles) {
    std::vector<ReadChecksumFileResult> files;
    for (const std::string& path : sumFiles) files.push_back({path, ReadChecksumFile(path)});
    if (auto verdict = checks->Add(list->Appended(), files, [this](const std::string& line) {
          std::lock_guard lock(outMutex);
          out.push_back(line);
        })) {
      window.ShowCheckVerdict(*verdict);
      return;
    }
    Drop(ListedPaths(files));
  }
  void Drop(std::vector<std::string> paths) {
    list->Append(std::move(paths));
    worker->Wake();
  }
  bool WaitForIdle() {
    return WaitUntil([&] {
      const auto ops = window.Operations();
      return list->Count() == 0 && !ops.empty() && ops.back() == "status ";
    });
  }
  Lines Out() {
    std::lock_guard lock(outMutex);
    return out;
  }
  ~CheckFixture() override {
    ui.Close();
    list->Discard();
    if (worker) worker->Terminate();
  }
};

TEST_F(CheckFixture, EveryListedFileGetsItsVerdictInTheFilesOrderThenOneVerdict) {
  const std::string a = dir.Write("a", "alpha"), b = dir.Write("b", "beta");
  std::filesystem::create_directory(dir.path() / "folder");
  ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  const std::string ha = Lower(ReferenceMd5Hex("alpha")), hb = ReferenceMd5Hex("beta");
  const std::string sums = dir.Write(
      "MD5SUMS", ha + "  a\n" + "MD5 (b) = " + hb + "\n" + ha + "  b\n" + ha + "  missing\n" + ha +
                     "  folder\n" + ha + "  fifo\n" + "junk\n" + hb + "   " + b + "\n");
  Check({sums});
  ASSERT_TRUE(WaitForIdle());
  EXPECT_EQ(Out(),
            (Lines{"a: OK\n", "b: OK\n", "b: FAILED\n", "missing: FAILED open or read\n",
                   "folder: FAILED open or read\n", "fifo: FAILED open or read\n", b + ": OK\n"}));
  // Result lines as for a drop: one per file digested, none for the others.
  EXPECT_EQ(window.Only("line "),
            (Lines{"line " + ReferenceMd5Hex("alpha") + "   " + a, "line " + hb + "   " + b,
                   "line " + hb + "   " + b, "line " + hb + "   " + b}));
  ASSERT_EQ(window.Verdicts().size(), 1u);
  const CheckVerdict verdict = window.Verdicts()[0];
  EXPECT_EQ(verdict.listed, 7u);
  EXPECT_EQ(verdict.matched, 3u);
  EXPECT_EQ(verdict.differ.names, (Lines{"b"}));
  EXPECT_EQ(verdict.notFound.names, (Lines{"missing"}));
  EXPECT_EQ(verdict.unreadable.names, (Lines{"folder", "fifo"}));
  EXPECT_EQ(verdict.notUnderstood, 1u);
  EXPECT_TRUE(verdict.refused.empty());
  // The verdict comes after the last listed file's line, before the worker goes idle.
  const auto ops = window.Operations();
  const auto at = std::find(ops.begin(), ops.end(), "verdict 3/7");
  ASSERT_NE(at, ops.end());
  EXPECT_EQ(std::find(at, ops.end(), "line " + hb + "   " + b), ops.end());
}

TEST_F(CheckFixture, FilesDroppedBeforeAndDuringACheckAreNotPartOfIt) {
  const std::string a = dir.Write("a", "alpha"), big = dir.Write("big", PatternBytes(3 << 20));
  const std::string other = dir.Write("other", "o");
  const std::string sums =
      dir.Write("MD5SUMS", Lower(ReferenceMd5Hex(PatternBytes(3 << 20))) + "  big\n" +
                               Lower(ReferenceMd5Hex("alpha")) + "  a\n");
  window.onStep = [&](int step) {
    if (step == 1) Drop({other, (dir.path() / "missing").string()});
  };
  Drop({(dir.path() / "gone").string(), a});
  Check({sums});
  ASSERT_TRUE(WaitForIdle());
  EXPECT_EQ(Out(), (Lines{"big: OK\n", "a: OK\n"}));
  ASSERT_EQ(window.Verdicts().size(), 1u);
  EXPECT_EQ(window.Verdicts()[0].matched, 2u);
  EXPECT_EQ(window.Verdicts()[0].listed, 2u);
  EXPECT_EQ(window.Only("line ").size(), 4u);  // a, big, a, other
}

TEST_F(CheckFixture, SeveralChecksumFilesAreOneCheckRefusedOnesAreNamed) {
  const std::string a = dir.Write("a", "alpha");
  std::filesystem::create_directory(dir.path() / "down");
  const std::string first = dir.Write("first.md5", Lower(ReferenceMd5Hex("alpha")) + "  a\n");
  const std::string second =
      dir.Write("down/second.md5", Lower(ReferenceMd5Hex("alpha")) + "  ../a\n");
  const std::string missing = (dir.path() / "none.md5").string();
  Check({first, missing, dir.path().string(), second});
  ASSERT_TRUE(WaitForIdle());
  EXPECT_EQ(Out(), (Lines{"a: OK\n", "../a: OK\n"}));
  ASSERT_EQ(window.Verdicts().size(), 1u);
  const CheckVerdict verdict = window.Verdicts()[0];
  EXPECT_EQ(verdict.matched, 2u);
  ASSERT_EQ(verdict.refused.size(), 2u);
  EXPECT_EQ(verdict.refused[0].path, missing);
  EXPECT_EQ(verdict.refused[0].problem, ChecksumFileProblem::Missing);
  EXPECT_EQ(verdict.refused[1].problem, ChecksumFileProblem::Folder);
  EXPECT_FALSE(verdict.AllMatched());
}

TEST_F(CheckFixture, NothingListedGivesTheVerdictAtOnceAndQueuesNothing) {
  Check({dir.Write("empty.md5", "# nothing\nnot a line\n")});
  ASSERT_EQ(window.Verdicts().size(), 1u);
  EXPECT_EQ(window.Verdicts()[0].listed, 0u);
  EXPECT_EQ(window.Verdicts()[0].notUnderstood, 1u);
  EXPECT_EQ(list->Appended(), 0u);
  EXPECT_TRUE(Out().empty());
}

TEST_F(CheckFixture, ManyFailuresKeepOnlyTheNamesAScreenCouldShow) {
  std::string lines;
  const size_t count = NamedCount::kNamesKept + 500;
  for (size_t i = 0; i < count; ++i)
    lines += Lower(ReferenceMd5Hex("x")) + "  m" + std::to_string(i) + "\n";
  Check({dir.Write("MD5SUMS", lines)});
  ASSERT_TRUE(WaitForIdle());
  ASSERT_EQ(window.Verdicts().size(), 1u);
  EXPECT_EQ(window.Verdicts()[0].notFound.count, count);
  EXPECT_EQ(window.Verdicts()[0].notFound.names.size(), NamedCount::kNamesKept);
  EXPECT_EQ(Out().size(), count);
}

}  // namespace
