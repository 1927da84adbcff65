// Times DigestFile alone on one file, for the real-program benchmark to set beside a drop:
//   digest_file_timer PATH   prints the digest and the seconds it took.
#include <chrono>
#include <cstdio>

#include "BenchSupport.h"
#include "Exceptions.h"
#include "Xmd5.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: digest_file_timer PATH\n");
    return 2;
  }
  XMD5 md5;
  NoProgress progress;
  HexDigestBuffer hex;
  const auto start = std::chrono::steady_clock::now();
  try {
    md5.DigestFile(argv[1], hex, progress);
  } catch (const Exception& error) {
    std::fprintf(stderr, "digest_file_timer: %s\n", error.what());
    return 1;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%s %.6f\n", hex, took.count());
  return 0;
}
