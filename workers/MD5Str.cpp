#include "workers/MD5Str.h"

#include "digest/DigestText.h"
#include "digest/Xmd5.h"

TMD5Str::TMD5Str(std::shared_ptr<HandOver> handOver, MainWindowOperations* window)
    : TThread(/*createSuspended=*/false, std::move(handOver)), window_(window) {
  FreeOnTerminate = true;
}

void TMD5Str::Execute() {
  if (Terminated()) return;
  // Read once: the digested bytes and the line's text are always the same text.
  std::string text;
  Synchronize([&] { text = window_->InputText(); });
  XMD5 md5;
  HexDigestBuffer hexDigest;
  md5.DigestBuffer(text.data(), static_cast<uint32_t>(text.size()), hexDigest);
  const std::string line = ResultLine(hexDigest, text);
  Synchronize([&] { window_->AppendResultLine(line); });
}
