// Firmware files with a DFU suffix, as the tools that make packages write
// them: for the native tests, the benchmark and the Windows test programs.
#pragma once

#include <cstdint>
#include <string>

#include "packages/dfu_crc.h"

struct SuffixFields {
    uint16_t vendor = 0x7C3B;
    uint16_t product = 0x51A1;
    uint8_t length = 16;
    uint32_t crcFlip = 0;  // bits flipped in the stored CRC: nonzero makes it wrong
};

// `body` followed by a suffix with these fields and the CRC of every byte
// before the CRC.
inline std::string withDfuSuffix(std::string body, SuffixFields fields = {}) {
    auto put16 = [&body](uint16_t value) {
        body += static_cast<char>(value & 0xFF);
        body += static_cast<char>(value >> 8);
    };
    put16(0xFFFF);  // the device's release: any
    put16(fields.product);
    put16(fields.vendor);
    put16(0x0100);  // DFU 1.0
    body += "UFD";
    body += static_cast<char>(fields.length);
    uint32_t crc = dfuCrc(kDfuCrcStart, reinterpret_cast<const uint8_t*>(body.data()), body.size());
    crc ^= fields.crcFlip;
    for (int shift = 0; shift < 32; shift += 8) body += static_cast<char>((crc >> shift) & 0xFF);
    return body;
}
