// How the program writes and reads digest texts, in one place: the result line, the waiting count
// of the status bar, and the comparison of two digest texts. Narrow text throughout. The workers
// write the lines and the count, the windows compare: it is the digest's text form, so it lives
// beside the engine, under both.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// "HEX32", three blanks, the subject (the path as dropped or the text as typed).
std::string ResultLine(const char* hexDigest, const std::string& subject);

// How many of the `queued` files of the pending-file list are waiting: all but the one at its
// front, which is being digested or is the next to be, and none of none.
size_t FilesWaiting(size_t queued);

// "待处理文件数：" and the number of files waiting, in decimal.
std::string WaitingCountText(size_t waiting);

// Whether two texts are the same once trimmed (narrow::Trim: the bytes of code 32 or below at
// their ends): byte for byte, or after lower-casing both by the narrow charset's single-byte
// rules.
bool SameDigestText(std::string_view first, std::string_view second, bool caseSensitive);
