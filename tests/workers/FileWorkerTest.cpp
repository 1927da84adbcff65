#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "digest/Xmd5.h"
#include "support/FakeUiThread.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/ReferenceMd5.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "workers/MD5File.h"

namespace {

using Ops = std::vector<std::string>;

const std::string kWaiting = "待处理文件数：";  // tests run in the C locale: narrow is UTF-8

// The operations for one file that digests in one chunk.
Ops OneSmallFile(size_t waitingBehind, const std::string& path, const std::string& content) {
  return {"status " + kWaiting + std::to_string(waitingBehind),
          "path " + path,
          "max 1",
          "pos 0",
          "step 1",
          "line " + ReferenceMd5Hex(content) + "   " + path,
          "path "};
}

struct FileWorkerFixture : ::testing::Test {
  TempDir dir;
  FakeUiThread ui;
  RecordingWindow window;
  std::shared_ptr<PendingFileList> list = std::make_shared<PendingFileList>();
  std::shared_ptr<TMD5File> worker = TThread::Create<TMD5File>(list, ui.handOver(), &window);

  void Drop(std::vector<std::string> paths) {
    list->Append(std::move(paths));
    worker->Wake();
  }
  bool WaitForLines(size_t lines) {
    return WaitUntil([&] {
      return window.Only("line ").size() >= lines && window.Operations().back() == "status ";
    });
  }
  ~FileWorkerFixture() override {
    ui.Close();
    list->Discard();
    if (worker) worker->Terminate();
  }
};

TEST_F(FileWorkerFixture, ThreeFilesDroppedOnAnIdleWorkerInOrder) {
  const std::string a = dir.Write("A", "alpha"), b = dir.Write("B", ""), c = dir.Write("C", "c");
  Drop({a, b, c});
  ASSERT_TRUE(WaitForLines(3));
  Ops expected;
  for (const Ops& file :
       {OneSmallFile(2, a, "alpha"), OneSmallFile(1, b, ""), OneSmallFile(0, c, "c")})
    expected.insert(expected.end(), file.begin(), file.end());
  expected.push_back("status ");
  EXPECT_EQ(window.Operations(), expected);
  EXPECT_EQ(list->Count(), 0u);
}

TEST_F(FileWorkerFixture, UnreadableEntriesLeaveNoLineAndTheQueueGoesOn) {
  const std::string a = dir.Write("A", "alpha");
  const std::string missing = (dir.path() / "missing").string();
  Drop({a, missing, dir.path().string(), "/dev/zero", a});
  ASSERT_TRUE(WaitForLines(2));
  const std::string line = "line " + ReferenceMd5Hex("alpha") + "   " + a;
  EXPECT_EQ(window.Only("line "), (Ops{line, line}));  // the same path twice: two lines
  EXPECT_EQ(window.Only("status "),
            (Ops{"status " + kWaiting + "4", "status " + kWaiting + "3", "status " + kWaiting + "2",
                 "status " + kWaiting + "1", "status " + kWaiting + "0", "status "}));
  // Each failing path was shown and then cleared.
  EXPECT_EQ(window.Only("path ").size(), 10u);
  EXPECT_EQ(window.Operations().back(), "status ");
}

TEST_F(FileWorkerFixture, FilesDroppedWhileOneIsDigestedJoinTheEndAndAreCounted) {
  const std::string big = dir.Write("big", PatternBytes(FileChunkSize * 3));
  const std::string x = dir.Write("X", "x"), y = dir.Write("Y", "y");
  window.onStep = [&](int step) {
    if (step == 1) Drop({x, y});
  };
  Drop({big});
  ASSERT_TRUE(WaitForLines(3));
  const Ops lines = window.Only("line ");
  EXPECT_NE(lines[0].find(big), std::string::npos);
  EXPECT_NE(lines[1].find(x), std::string::npos);
  EXPECT_NE(lines[2].find(y), std::string::npos);
  EXPECT_EQ(
      window.Only("status " + kWaiting),
      (Ops{"status " + kWaiting + "0", "status " + kWaiting + "1", "status " + kWaiting + "0"}));
}

TEST_F(FileWorkerFixture, AWakeJustBeforeTheWorkerSleepsIsNotLost) {
  const std::string empty = dir.Write("empty", "");
  // The worker clears the status text after it found the list empty and before it sleeps:
  // a drop made right then, from inside that hand-over, falls in the window every time.
  constexpr size_t kRounds = 20;
  size_t dropped = 1;  // read and written on the UI thread only, inside the hook
  window.onStatus = [&](const std::string& text) {
    if (text.empty() && dropped < kRounds) {
      ++dropped;
      Drop({empty});
    }
  };
  Drop({empty});
  ASSERT_TRUE(WaitForLines(kRounds))
      << window.Only("line ").size() << " of " << kRounds << " rounds finished";
  EXPECT_EQ(window.Only("line ").size(), kRounds);
  EXPECT_EQ(window.Only("status ").size(), 2 * kRounds);  // one count, one clearing each
}

TEST_F(FileWorkerFixture, AfterShutdownBeginsMidFileTheWorkerTouchesNothing) {
  const std::string big = dir.Write("big", PatternBytes(FileChunkSize * 4));
  const std::string next = dir.Write("next", "n");
  window.onStep = [&, thread = worker.get()](int step) {
    if (step == 1) {  // as the main window's destroy handler does, on the UI thread
      list->Discard();
      ui.handOver()->Close();
      thread->Terminate();
    }
  };
  Drop({big, next});
  std::weak_ptr<TMD5File> handle = worker;
  worker.reset();
  ASSERT_TRUE(WaitUntil([&] { return handle.expired(); })) << "the worker did not end";
  const Ops ops = window.Operations();
  EXPECT_EQ(ops.back(), "step 1");
  EXPECT_TRUE(window.Only("line ").empty());
}

// One whole-file digest on a thread of the file worker's stack size.
class FileDigestOnWorkerStack : public TThread {
 public:
  explicit FileDigestOnWorkerStack(std::string path)
      : TThread(/*createSuspended=*/true, nullptr, TMD5File::kStackSize), path_(std::move(path)) {}
  std::string digest;

 protected:
  void Execute() override {
    XMD5 md5;
    RecordingProgress<> progress;
    HexDigestBuffer hex;
    digest = md5.DigestFile(path_.c_str(), hex, progress);
  }

 private:
  const std::string path_;
};

TEST(FileWorkerStack, HoldsAWholeFileDigest) {
  TempDir dir;
  const std::string content = PatternBytes(FileChunkSize * 2);
  auto thread = TThread::Create<FileDigestOnWorkerStack>(dir.Write("file", content));
  thread->Wake();
  thread->WaitFor();
  EXPECT_EQ(thread->digest, ReferenceMd5Hex(content));
}

}  // namespace
