// The checksum files of `sumvane --check`, read before the window is there (the largest one
// allowed takes a second or two), with what cannot be read of them said on standard error as
// md5sum says it.
#pragma once

#include <string>
#include <vector>

#include "workers/CheckRun.h"

std::vector<ReadChecksumFileResult> ReadChecksumFiles(const std::vector<std::string>& paths);
