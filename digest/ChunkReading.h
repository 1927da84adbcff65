// How DigestFile reads a stream: FileChunkSize bytes per request, in order, until a request
// delivers nothing. With read-ahead a helper thread reads the next chunk into a second buffer
// while the caller digests the one before it, so the copy out of the page cache (or the wait for
// the disk) no longer comes on top of the digest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

class TStream;

enum class ChunkReading { Sequential, ReadAhead };

// For each chunk, in order: `arrived` once it has been read (the next read starts only after it
// returns, so what `arrived` does to the file is seen by that read, as without read-ahead), then
// `absorb` with its bytes, while the next read runs. A read error leaves as the stream's
// exception after every earlier chunk has been absorbed. ReadAhead falls back to Sequential
// where no helper thread or second buffer can be had.
void ForEachChunk(TStream& stream, ChunkReading how, const std::function<void()>& arrived,
                  const std::function<void(const uint8_t* data, size_t length)>& absorb);
