// Times DigestFile alone on one file, for the real-program benchmark to set beside a drop:
//   digest_file_timer PATH            prints the digest and the seconds it took;
//   digest_file_timer --memory PATH   the same over the file's content already in memory (below
//                                     4 GiB): the engine's own rate, with no reading;
//   digest_file_timer --sequential PATH   the same without read-ahead.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "bench/BenchSupport.h"
#include "digest/FileDigestSteps.h"
#include "digest/Xmd5.h"
#include "platform/core/Exceptions.h"

int main(int argc, char** argv) {
  const bool inMemory = argc == 3 && std::strcmp(argv[1], "--memory") == 0;
  const bool sequential = argc == 3 && std::strcmp(argv[1], "--sequential") == 0;
  if (argc != 2 && !inMemory && !sequential) {
    std::fprintf(stderr, "usage: digest_file_timer [--memory|--sequential] PATH\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  XMD5 md5;
  NoProgress progress;
  HexDigestBuffer hex;
  std::vector<uint8_t> content;
  if (inMemory) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    content.resize(static_cast<size_t>(in.tellg()));
    in.seekg(0).read(reinterpret_cast<char*>(content.data()), std::streamsize(content.size()));
  }
  const auto start = std::chrono::steady_clock::now();
  if (inMemory) {
    md5.DigestBuffer(content.data(), static_cast<uint32_t>(content.size()), hex);
  } else {
    try {
      if (sequential) {
        DigestFileReading(md5, path, hex, progress, ChunkReading::Sequential);
      } else {
        md5.DigestFile(path, hex, progress);
      }
    } catch (const Exception& error) {
      std::fprintf(stderr, "digest_file_timer: %s\n", error.what());
      return 1;
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%s %.6f\n", hex, took.count());
  return 0;
}
