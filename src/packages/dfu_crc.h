// The CRC of the DFU file suffix: CRC-32, reflected (polynomial 0xEDB88320),
// started at 0xFFFFFFFF and never inverted at the end.
#pragma once

#include "packages/layer.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t kDfuCrcStart = 0xFFFFFFFFu;

// Continues `crc` over `size` bytes, so a file can be fed in pieces:
// dfuCrc(dfuCrc(kDfuCrcStart, a, n), b, m) is the CRC of a followed by b.
uint32_t dfuCrc(uint32_t crc, const uint8_t* data, std::size_t size);
