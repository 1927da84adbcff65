// How DigestFile reads a stream: FileChunkSize bytes per request, in order, until a request
// delivers nothing. With read-ahead the caller reads the next chunk into a second buffer, and
// reports it, while a helper thread digests the one before: the copy out of the page cache (or
// the wait for the disk) and the wait for the progress bar no longer come on top of the digest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "digest/FileChunkSize.h"

class TStream;

enum class ChunkReading { Sequential, ReadAhead };

// For each chunk, in order: `arrived` on the calling thread once it has been read (the next read
// starts only after it returns, so what `arrived` does to the file is seen by that read, as
// without read-ahead), and `absorb` with its bytes: with ReadAhead on the helper thread, one
// chunk at a time and in order, while the caller reads and reports the next. Reads and
// `arrived` never leave the calling thread. When this returns, or leaves by an exception (a read
// error, or what `arrived` or `absorb` threw), every chunk handed over has been absorbed and the
// helper is gone. ReadAhead falls back to Sequential where no thread or second buffer can be
// had.
void ForEachChunk(TStream& stream, ChunkReading how, const std::function<void()>& arrived,
                  const std::function<void(const uint8_t* data, size_t length)>& absorb);
