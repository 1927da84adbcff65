// DigestFile taken apart, for the benchmarks that set its two chunk readings beside each other
// and the tests that hand it a stream of their own. The program calls XMD5::DigestFile
// (digest/Xmd5.h) alone, which chooses the reading by the file's size.
#pragma once

#include "digest/ChunkReading.h"
#include "digest/ProgressTarget.h"
#include "digest/Xmd5.h"

class TStream;

// XMD5::DigestFile with the chunks read `how`, whatever the file's size.
char* DigestFileReading(XMD5& md5, const char* path, char* out, ProgressTarget& progress,
                        ChunkReading how);

// XMD5::DigestFile's steps over an already opened stream, read as DigestFile reads a file.
char* DigestStream(XMD5& md5, TStream& stream, char* out, ProgressTarget& progress);
