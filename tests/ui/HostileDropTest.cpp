// Whatever is dropped, the queue never stops and every regular file behind it is digested, in
// drop order; what cannot be digested leaves no line.
#include <gtest/gtest.h>

#include <filesystem>

#include "digest/Xmd5.h"
#include "platform/qt/QtNarrow.h"
#include "tests/support/NotRegularFiles.h"
#include "tests/support/ReferenceMd5.h"
#include "tests/support/TempDir.h"
#include "tests/ui/GuiHelpers.h"

namespace {

using HostileDrops = WindowsFixture;

// Large enough that the worker is still on it when the test removes a file queued behind it.
constexpr size_t kBigSize = FileChunkSize * 20;

// A path of about `length` bytes, made of nested folders (a single name holds 255 bytes).
std::string DeepPath(const std::filesystem::path& root, size_t length) {
  std::filesystem::path path = root;
  while (path.string().size() + 201 < length) path /= std::string(200, 'd');
  std::filesystem::create_directories(path);
  return (path / std::string(length - path.string().size() - 1, 'f')).string();
}

TEST_F(HostileDrops, NothingStopsTheQueueAndOnlyRegularFilesGiveLines) {
  TempDir dir;
  const auto at = [&](const char* name) { return (dir.path() / name).string(); };
  const std::string big = dir.Write("big", PatternBytes(kBigSize));
  const NotRegularFiles special(dir.path());
  const std::string vanishing = dir.Write("vanishing", "gone before its turn");
  const std::string newline = dir.Write("new\nline", "newline");
  const std::string invalidUtf8 = dir.Write("bad\xFF\xFE.txt", "invalid");
  const std::string deep = DeepPath(dir.path(), 4000);
  { std::ofstream(deep, std::ios::binary) << "deep"; }
  ASSERT_GE(deep.size(), 3990u);

  // Regular files, each behind something hostile.
  std::vector<std::string> drop = {big};
  std::vector<std::pair<std::string, std::string>> regular = {{big, PatternBytes(kBigSize)}};
  int n = 0;
  for (const std::string& hostile :
       {dir.path().string(), special.fifo, special.socket, std::string("/dev/zero"),
        std::string("/dev/null"), special.loop, special.dangling, vanishing,
        std::string("/proc/self/mem"), at("missing")}) {
    drop.push_back(hostile);
    const std::string number = std::to_string(++n);
    const std::string content = std::string("regular ").append(number);
    regular.push_back({dir.Write(std::string("r").append(number), content), content});
    drop.push_back(regular.back().first);
  }
  for (const auto& [path, content] : std::vector<std::pair<std::string, std::string>>{
           {newline, "newline"}, {invalidUtf8, "invalid"}, {deep, "deep"}, {big, ""}}) {
    drop.push_back(path);
    regular.push_back({path, content.empty() ? PatternBytes(kBigSize) : content});
  }

  ASSERT_TRUE(DropOnto(FormMain, UriListOf(drop), QPoint(300, 200)));
  std::filesystem::remove(vanishing);  // the worker is still on the big file
  ASSERT_TRUE(ProcessUntil(
      [&] {
        return FormMain->ResultLineCount() >= static_cast<int>(regular.size()) &&
               FormMain->stBarMain->currentMessage().isEmpty();
      },
      30000));
  FormMain->FlushPendingChanges();
  QString expected;
  for (const auto& [path, content] : regular) {
    expected += QString::fromStdString(ReferenceMd5Hex(content)) + "   " + FromNarrow(path) + "\n";
  }
  EXPECT_EQ(FormMain->mmoMD5->toPlainText(), expected);
  EXPECT_TRUE(FormMain->edtMD5FileName->text().isEmpty());
}

}  // namespace
