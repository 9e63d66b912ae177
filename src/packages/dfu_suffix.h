// The DFU file suffix: the last 16 bytes of a firmware file that name the
// device it is for and carry a CRC of the file. A package must have one: it is
// the only thing in a file's bytes that proves the file whole. Pure functions
// over bytes.
#pragma once

#include "packages/layer.h"

#include <cstddef>
#include <cstdint>

constexpr std::size_t kDfuSuffixSize = 16;
// The CRC is the suffix's (and the file's) last four bytes; it covers every
// byte before them.
constexpr std::size_t kDfuCrcSize = 4;

// What a file's suffix says of it. Only Good makes a package usable.
enum class SuffixVerdict {
    TooShort,      // fewer bytes than a suffix: empty, or cut short early
    None,          // no suffix: never had one, or lost it with a cut-off end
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

// Reads the suffix from the last 16 bytes of a file of `fileSize` bytes. False
// when they do not hold the signature "UFD" at offsets 8 to 10 and, at offset
// 11, a suffix length of at least 16 and at most the file's size: then the
// file has no suffix.
bool readDfuSuffix(const uint8_t (&last)[kDfuSuffixSize], uint64_t fileSize, DfuSuffix& suffix);

// Judges a file with this suffix, given the CRC (dfuCrc from kDfuCrcStart) of
// all its bytes but the last four. The CRC is judged first: a file that does
// not match it may carry any ids.
SuffixVerdict judgeDfuSuffix(const DfuSuffix& suffix, uint32_t crcBeforeLastFour);

// The verdict on a whole file held in memory.
SuffixVerdict checkDfuFile(const uint8_t* data, std::size_t size);

// The record that passes a package with this verdict over: its text with a %s
// for the package's path. Null for Good.
const wchar_t* suffixPassOverRecord(SuffixVerdict verdict);
