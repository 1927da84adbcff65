#include <optional>

#include "digest/FileDigestSteps.h"
#include "digest/WholeDigest.h"
#include "digest/Xmd5.h"
#include "platform/core/FileStream.h"

namespace {

// DigestFile's steps, reading as `how` says, or by the size where it is not given.
void AbsorbStream(XMD5& md5, TStream& stream, ProgressTarget& progress,
                  std::optional<ChunkReading> how) {
  const int64_t size = stream.Size();
  if (size == 0) {
    progress.SetProgressMax(1);
    progress.SetProgressPosition(0);
    progress.StepProgress(1);
  } else {
    progress.SetProgressMax(size < FileChunkSize ? 1 : static_cast<int32_t>(size / FileChunkSize));
    progress.SetProgressPosition(0);
  }

  // The size only sets the scale: reading goes on to the real end, so a file that reports size 0
  // (procfs) still has its content digested; one that changed meanwhile fails at that end (the
  // stream compares its status with the open's). Read-ahead pays
  // only where there is a second chunk to read while the first is digested; a small file would
  // pay for a thread and gain nothing. Measured with real_program_bench.py on an AMD EPYC (Zen 5,
  // 2 vCPUs), 1 GiB: cold 1.86 s with it, 2.37 s without (md5sum 2.1 s); warm 1.54 s against
  // 1.62 s, for 1.54 cores against 1.13 (the progress steps come faster; file_digest_bench).
  const ChunkReading reading =
      how.value_or(size > FileChunkSize ? ChunkReading::ReadAhead : ChunkReading::Sequential);
  ForEachChunk(
      stream, reading, [&] { progress.StepProgress(1); },
      [&](const uint8_t* data, size_t length) { md5.Update(data, static_cast<uint32_t>(length)); });
}

char* DigestPath(XMD5& md5, const char* path, char* out, ProgressTarget& progress,
                 std::optional<ChunkReading> how) {
  const auto absorbFile = [&] {
    TFileStream stream(path);
    AbsorbStream(md5, stream, progress, how);
  };  // the file is closed before the digest is finished
  return WholeDigest(md5, absorbFile, out);
}

}  // namespace

char* XMD5::DigestFile(const char* path, char* out, ProgressTarget& progress) {
  return DigestPath(*this, path, out, progress, std::nullopt);
}

char* DigestFileReading(XMD5& md5, const char* path, char* out, ProgressTarget& progress,
                        ChunkReading how) {
  return DigestPath(md5, path, out, progress, how);
}

char* DigestStream(XMD5& md5, TStream& stream, char* out, ProgressTarget& progress) {
  return WholeDigest(
      md5, [&] { AbsorbStream(md5, stream, progress, std::nullopt); }, out);
}
