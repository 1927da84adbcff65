// The one figure of DigestFile's reading, shared by the engine's face and the chunk reading.
#pragma once

#include <cstdint>

// Every read request of DigestFile, and the unit of its progress scale (1000 x 1024 bytes).
inline constexpr uint32_t FileChunkSize = 1024000;
