#include "digest/DigestText.h"

#include "platform/narrowtext/NarrowText.h"

std::string ResultLine(const char* hexDigest, const std::string& subject) {
  std::string line(hexDigest);
  line += "   ";
  line += subject;
  return line;
}

size_t FilesWaiting(size_t queued) {
  return queued == 0 ? 0 : queued - 1;
}

std::string WaitingCountText(size_t waiting) {
  return narrow::FromUtf8("待处理文件数：") + std::to_string(waiting);
}

bool SameDigestText(std::string_view first, std::string_view second, bool caseSensitive) {
  const std::string_view a = narrow::Trim(first), b = narrow::Trim(second);
  if (caseSensitive) return a == b;
  return narrow::ToLower(a) == narrow::ToLower(b);
}
