// The DFU file suffix: the optional last 16 bytes of a firmware file that name
// the device it is for and carry a CRC of the file. Pure functions over bytes.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t kDfuSuffixSize = 16;
// The CRC is the suffix's (and the file's) last four bytes; it covers every
// byte before them.
constexpr std::size_t kDfuCrcSize = 4;

// What a file's suffix says of it.
enum class SuffixVerdict {
    None,          // no suffix: the file cannot tell whether it is whole
    Good,          // the CRC matches and the suffix names one of our devices (or any)
    BadCrc,        // the file is not the one the suffix was made for
    OtherVendor,   // for another vendor's device
    OtherProduct,  // for another product than the ones this service serves
};

struct DfuSuffix {
    uint16_t product = 0;  // little-endian at offset 2
    uint16_t vendor = 0;   // little-endian at offset 4
    uint32_t crc = 0;      // little-endian at offset 12
};

// Reads the suffix from a file's last 16 bytes. False when they do not hold
// the signature "UFD" at offsets 8 to 10 and a length of at least 16 at offset
// 11: then the file has no suffix.
bool readDfuSuffix(const uint8_t (&last)[kDfuSuffixSize], DfuSuffix& suffix);

// Judges a file with this suffix, given the CRC (dfuCrc from kDfuCrcStart) of
// all its bytes but the last four. The CRC is judged first: a file that does
// not match it may carry any ids.
SuffixVerdict judgeDfuSuffix(const DfuSuffix& suffix, uint32_t crcBeforeLastFour);

// The verdict on a whole file held in memory.
SuffixVerdict checkDfuFile(const uint8_t* data, std::size_t size);
