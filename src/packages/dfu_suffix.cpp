#include "packages/dfu_suffix.h"

#include <algorithm>
#include <iterator>

#include "packages/dfu_crc.h"

namespace {

constexpr uint16_t kAnyId = 0xFFFF;
constexpr uint16_t kVendor = 0x7C3B;
// The run-time, DFU-mode and third product ids the service serves.
constexpr uint16_t kProducts[] = {0x51A0, 0x51A1, 0x51A2};

uint16_t load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t load32(const uint8_t* p) {
    return static_cast<uint32_t>(load16(p)) | (static_cast<uint32_t>(load16(p + 2)) << 16);
}

}  // namespace

bool readDfuSuffix(const uint8_t (&last)[kDfuSuffixSize], DfuSuffix& suffix) {
    if (last[8] != 'U' || last[9] != 'F' || last[10] != 'D' || last[11] < kDfuSuffixSize) return false;
    suffix.product = load16(last + 2);
    suffix.vendor = load16(last + 4);
    suffix.crc = load32(last + 12);
    return true;
}

SuffixVerdict judgeDfuSuffix(const DfuSuffix& suffix, uint32_t crcBeforeLastFour) {
    if (suffix.crc != crcBeforeLastFour) return SuffixVerdict::BadCrc;
    if (suffix.vendor != kAnyId && suffix.vendor != kVendor) return SuffixVerdict::OtherVendor;
    if (suffix.product != kAnyId &&
        std::find(std::begin(kProducts), std::end(kProducts), suffix.product) == std::end(kProducts)) {
        return SuffixVerdict::OtherProduct;
    }
    return SuffixVerdict::Good;
}

SuffixVerdict checkDfuFile(const uint8_t* data, std::size_t size) {
    if (size < kDfuSuffixSize) return SuffixVerdict::None;
    uint8_t last[kDfuSuffixSize];
    std::copy_n(data + size - kDfuSuffixSize, kDfuSuffixSize, last);
    DfuSuffix suffix;
    if (!readDfuSuffix(last, suffix)) return SuffixVerdict::None;
    return judgeDfuSuffix(suffix, dfuCrc(kDfuCrcStart, data, size - kDfuCrcSize));
}
