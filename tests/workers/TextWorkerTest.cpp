#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "support/FakeUiThread.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/ReferenceMd5.h"
#include "tests/support/WaitUntil.h"
#include "workers/MD5Str.h"

namespace {

TEST(TextWorker, DigestsTheTextAsItsBytesAndFreesItself) {
  FakeUiThread ui;
  RecordingWindow window;
  for (const std::string text : {"", "  blanks kept  ", "测试"}) {
    window.SetInput(text);
    std::weak_ptr<TMD5Str> worker = TThread::Create<TMD5Str>(ui.handOver(), &window);
    ASSERT_TRUE(WaitUntil([&] { return worker.expired(); }));
    EXPECT_EQ(window.Operations().back(), "line " + ReferenceMd5Hex(text) + "   " + text);
  }
}

TEST(TextWorker, QuickPressesGiveOneLinePerPress) {
  FakeUiThread ui;
  RecordingWindow window;
  window.SetInput("abc");
  std::vector<std::weak_ptr<TMD5Str>> workers;
  for (int i = 0; i < 20; ++i) workers.push_back(TThread::Create<TMD5Str>(ui.handOver(), &window));
  ASSERT_TRUE(WaitUntil([&] {
    return std::all_of(workers.begin(), workers.end(), [](auto& w) { return w.expired(); });
  }));
  const auto lines = window.Only("line ");
  EXPECT_EQ(lines.size(), 20u);
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), 1u);
}

TEST(TextWorker, EditingTheTextDuringARunDoesNotChangeThatRun) {
  FakeUiThread ui;
  RecordingWindow window;
  window.SetInput("first");
  window.afterInputRead = [&] { window.SetInput("changed"); };
  std::weak_ptr<TMD5Str> worker = TThread::Create<TMD5Str>(ui.handOver(), &window);
  ASSERT_TRUE(WaitUntil([&] { return worker.expired(); }));
  EXPECT_EQ(window.Only("line "),
            (std::vector<std::string>{"line " + ReferenceMd5Hex("first") + "   first"}));
}

TEST(TextWorker, ARunAfterShutdownBeganAddsNoLine) {
  FakeUiThread ui;
  RecordingWindow window;
  ui.Close();
  std::weak_ptr<TMD5Str> worker = TThread::Create<TMD5Str>(ui.handOver(), &window);
  ASSERT_TRUE(WaitUntil([&] { return worker.expired(); }));
  EXPECT_TRUE(window.Operations().empty());
}

}  // namespace
