// What the program tells its read-ahead process, one datagram of records at a time: the files
// queued behind the one being digested, and how far the digest has come. Both sides are this
// program, so the records are its own plain bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// A datagram holds whole records and is never longer than this.
inline constexpr size_t kMaxReadAheadDatagram = 64 * 1024;

enum class ReadAheadRecord : uint8_t {
  Queued = 1,  // file `serial` (the n-th file the worker starts) is `path`
  Front = 2,   // the worker digests file `serial` and has read `position` bytes of it
};

struct ReadAheadHeader {
  ReadAheadRecord kind;
  uint64_t serial;
  uint64_t value;       // Front: the position
  uint32_t pathLength;  // Queued: the bytes of the path that follow
};

inline void AppendRecord(std::string& datagram, ReadAheadRecord kind, uint64_t serial,
                         uint64_t value, std::string_view path = {}) {
  const ReadAheadHeader header{kind, serial, value, static_cast<uint32_t>(path.size())};
  datagram.append(reinterpret_cast<const char*>(&header), sizeof header);
  datagram.append(path);
}

// Calls `each(header, path)` for every whole record of `datagram`; stops at a torn one.
template <class Each>
void ForEachRecord(std::string_view datagram, Each each) {
  while (datagram.size() >= sizeof(ReadAheadHeader)) {
    ReadAheadHeader header;
    std::memcpy(&header, datagram.data(), sizeof header);
    datagram.remove_prefix(sizeof header);
    if (header.pathLength > datagram.size()) return;
    each(header, datagram.substr(0, header.pathLength));
    datagram.remove_prefix(header.pathLength);
  }
}
