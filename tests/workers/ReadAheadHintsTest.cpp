// What the file worker tells the read-ahead process: every file once, by its place in the
// queue, never further than the read-ahead's reach behind the file being digested, and how far
// a big file's digest has come (at each chunk).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "digest/Xmd5.h"
#include "platform/readahead/ReadAheadProcess.h"
#include "platform/readahead/ReadAheadRecords.h"
#include "support/FakeUiThread.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "workers/MD5File.h"

namespace {

TEST(FileWorkerReadAhead, NamesEachFileOnceInQueueOrderWithinItsReachAndFollowsTheDigest) {
  TempDir dir;
  std::vector<std::string> paths;
  constexpr size_t kBig = 5;  // its digest's progress is told
  for (size_t i = 0; i < 40; ++i) {
    paths.push_back(dir.Write(std::to_string(i),
                              i == kBig ? PatternBytes(FileChunkSize * 3) : std::to_string(i)));
  }
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets), 0);
  // What the read-ahead process receives, taken as it comes, as the process does.
  std::map<uint64_t, std::vector<std::string>> named;  // by serial
  std::vector<uint64_t> fronts, bigPositions;
  std::thread receiver([&] {
    std::vector<char> datagram(kMaxReadAheadDatagram);
    for (ssize_t n; (n = recv(sockets[1], datagram.data(), datagram.size(), 0)) > 0;) {
      std::vector<uint64_t> queued;
      ForEachRecord(std::string_view(datagram.data(), static_cast<size_t>(n)),
                    [&](const ReadAheadHeader& header, std::string_view path) {
                      if (header.kind == ReadAheadRecord::Queued) {
                        named[header.serial].emplace_back(path);
                        queued.push_back(header.serial);
                        return;
                      }
                      fronts.push_back(header.serial);
                      if (header.serial == kBig + 1) bigPositions.push_back(header.value);
                      // Named with this datagram: from the front to its reach behind it.
                      for (const uint64_t serial : queued) {
                        EXPECT_GE(serial, header.serial);
                        EXPECT_LE(serial, header.serial + ReadAheadProcess::kFilesAhead);
                      }
                    });
    }
  });
  {
    FakeUiThread ui;
    RecordingWindow window;
    ReadAheadProcess readAhead(sockets[0]);
    auto list = std::make_shared<PendingFileList>();
    auto worker = TThread::Create<TMD5File>(list, ui.handOver(), &window, nullptr, &readAhead);
    list->Append(paths);
    worker->Wake();
    ASSERT_TRUE(WaitUntil([&] {
      return window.Only("line ").size() == paths.size() && window.Operations().back() == "status ";
    }));
    ui.Close();
    list->Discard();
    worker->Terminate();
  }
  shutdown(sockets[0], SHUT_RDWR);
  receiver.join();
  close(sockets[0]);
  close(sockets[1]);

  ASSERT_EQ(named.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(named[i + 1], std::vector<std::string>{paths[i]}) << "serial " << i + 1;
  }
  EXPECT_TRUE(std::is_sorted(fronts.begin(), fronts.end()));
  EXPECT_EQ(bigPositions,
            (std::vector<uint64_t>{FileChunkSize, 2 * FileChunkSize, 3 * FileChunkSize}));
  // One datagram for several small files, not one each.
  EXPECT_LT(fronts.size(), paths.size() / 2);
}

}  // namespace
