/*
 * Reads and judges the 16-byte DFU suffix at the end of a firmware file. readDfuSuffix checks the
 * signature and the length byte, then takes the product, vendor and CRC little-endian.
 * judgeDfuSuffix compares the CRC first and then the ids against kAnyId and the served vendor and
 * products. checkDfuFile joins the two over a file held in memory, and suffixPassOverRecord gives
 * each failing verdict its record template.
 */
#include "packages/dfu_suffix.h"

#include <algorithm>
#include <iterator>

#include "packages/dfu_crc.h"

namespace {

// judgeDfuSuffix accepts this value in either id field for any device.
constexpr uint16_t kAnyId = 0xFFFF;
constexpr uint16_t kVendor = 0x7C3B;
// The run-time, DFU-mode and third product ids the service serves.
constexpr uint16_t kProducts[] = {0x51A0, 0x51A1, 0x51A2};

// Bytes 0x3B then 0x7C give 0x7C3B whatever the machine's byte order.
uint16_t load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t load32(const uint8_t* p) {
    return static_cast<uint32_t>(load16(p)) | (static_cast<uint32_t>(load16(p + 2)) << 16);
}

}  // namespace

bool readDfuSuffix(const uint8_t (&last)[kDfuSuffixSize], uint64_t fileSize, DfuSuffix& suffix) {
    if (last[8] != 'U' || last[9] != 'F' || last[10] != 'D') return false;
    // A suffix that claims more bytes than the file holds was not made for it.
    if (last[11] < kDfuSuffixSize || last[11] > fileSize) return false;
    suffix.product = load16(last + 2);
    suffix.vendor = load16(last + 4);
    suffix.crc = load32(last + 12);
    return true;
}

SuffixVerdict judgeDfuSuffix(const DfuSuffix& suffix, uint32_t crcBeforeLastFour) {
    // The CRC is compared before the ids, so a damaged file is reported as BadCrc even when its
    // ids are also foreign.
    if (suffix.crc != crcBeforeLastFour) return SuffixVerdict::BadCrc;
    if (suffix.vendor != kAnyId && suffix.vendor != kVendor) return SuffixVerdict::OtherVendor;
    if (suffix.product != kAnyId &&
        std::find(std::begin(kProducts), std::end(kProducts), suffix.product) == std::end(kProducts)) {
        return SuffixVerdict::OtherProduct;
    }
    return SuffixVerdict::Good;
}

SuffixVerdict checkDfuFile(const uint8_t* data, std::size_t size) {
    if (size < kDfuSuffixSize) return SuffixVerdict::TooShort;
    uint8_t last[kDfuSuffixSize];
    // Copied out because readDfuSuffix takes a fixed-size array reference.
    std::copy_n(data + size - kDfuSuffixSize, kDfuSuffixSize, last);
    DfuSuffix suffix;
    if (!readDfuSuffix(last, size, suffix)) return SuffixVerdict::None;
    // The CRC covers every byte but the stored CRC: for a 1000-byte file, the first 996.
    return judgeDfuSuffix(suffix, dfuCrc(kDfuCrcStart, data, size - kDfuCrcSize));
}

const wchar_t* suffixPassOverRecord(SuffixVerdict verdict) {
    switch (verdict) {
        case SuffixVerdict::TooShort:
            return L"package passed over, it is too short to hold a DFU suffix: %s";
        case SuffixVerdict::None:
            return L"package passed over, it has no DFU suffix: %s";
        case SuffixVerdict::BadCrc:
            return L"package passed over, DFU suffix CRC does not match: %s";
        case SuffixVerdict::OtherVendor:
            return L"package passed over, DFU suffix is for another vendor: %s";
        case SuffixVerdict::OtherProduct:
            return L"package passed over, DFU suffix is for another product: %s";
        case SuffixVerdict::Good:
            break;
    }
    // Good, and any value outside the listed verdicts, gets no record.
    return nullptr;
}
