// The drop calls' contract, on a handle made as the drop event makes it.
#include <gtest/gtest.h>

#include <string>

#include "platform/qt/DropFiles.h"

namespace {

TEST(DropCalls, CountLengthsAndCopiesFollowTheCallsContract) {
  const std::string longPath = "/" + std::string(4000, 'p');
  HDROP drop = MakeDropHandle({"/tmp/a", longPath});
  EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 2u);
  EXPECT_EQ(DragQueryFileA(drop, 1, nullptr, 0), longPath.size());
  EXPECT_EQ(DragQueryFileA(drop, 2, nullptr, 0), 0u);  // out of range

  char whole[8];
  EXPECT_EQ(DragQueryFileA(drop, 0, whole, sizeof whole), 6u);
  EXPECT_STREQ(whole, "/tmp/a");
  char small[4];
  EXPECT_EQ(DragQueryFileA(drop, 0, small, sizeof small), 3u);  // cut to fit, NUL-terminated
  EXPECT_STREQ(small, "/tm");
  std::string buffer(longPath.size() + 1, '\0');
  EXPECT_EQ(DragQueryFileA(drop, 1, buffer.data(), static_cast<unsigned>(buffer.size())),
            longPath.size());
  EXPECT_EQ(buffer.c_str(), longPath);
  DragFinish(drop);
}

}  // namespace
