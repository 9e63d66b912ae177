// Package files through the DFU suffix check: the verdict on the bytes in
// memory against one worked out here from the rules themselves (with a
// bit-at-a-time CRC), and against the verdict read through a handle in the
// product's fixed-size pieces from the fake platform, whose reads may stop
// short.
//
// Input: one header byte, then the file. A header byte from 1 to 255 caps
// every read of the file at that many bytes; 0 leaves reads whole.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "packages/dfu_crc.h"
#include "packages/dfu_suffix.h"
#include "packages/package_check.h"

namespace {

// Beyond this the bit-at-a-time CRC would slow the fuzzer down.
constexpr std::size_t kReferenceLimit = 1 << 16;
const std::wstring kPath = L"C:\\Svc\\orvo-vantorz48-1.0.dfu";

uint32_t bitwiseCrc(const uint8_t* data, std::size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1u) ? 0xEDB88320u : 0u);
    }
    return crc;
}

uint32_t little(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

SuffixVerdict expectedVerdict(const uint8_t* file, std::size_t size) {
    if (size < 16) return SuffixVerdict::TooShort;
    const uint8_t* suffix = file + size - 16;
    if (suffix[8] != 'U' || suffix[9] != 'F' || suffix[10] != 'D' || suffix[11] < 16 || suffix[11] > size) {
        return SuffixVerdict::None;
    }
    if (little(suffix + 12, 4) != bitwiseCrc(file, size - 4)) return SuffixVerdict::BadCrc;
    const uint32_t vendor = little(suffix + 4, 2), product = little(suffix + 2, 2);
    if (vendor != 0xFFFF && vendor != 0x7C3B) return SuffixVerdict::OtherVendor;
    if (product != 0xFFFF && product != 0x51A0 && product != 0x51A1 && product != 0x51A2) {
        return SuffixVerdict::OtherProduct;
    }
    return SuffixVerdict::Good;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz::quietWorld();
    fake::World& w = fake::world();
    w.keepLog = false;
    const uint8_t* file = data + 1;
    const std::size_t fileSize = size - 1;

    const SuffixVerdict verdict = checkDfuFile(file, fileSize);
    if (fileSize <= kReferenceLimit) {
        fuzz::check(verdict == expectedVerdict(file, fileSize), "verdict differs from the rules");
    }
    // Only a good suffix lets a package through; every other verdict has its record.
    fuzz::check((suffixPassOverRecord(verdict) == nullptr) == (verdict == SuffixVerdict::Good),
                "a verdict without a record, or a good one with one");
    const std::size_t cut = fileSize == 0 ? 0 : data[0] % (fileSize + 1);
    fuzz::check(dfuCrc(dfuCrc(kDfuCrcStart, file, cut), file + cut, fileSize - cut) ==
                    dfuCrc(kDfuCrcStart, file, fileSize),
                "the CRC in two pieces differs from the whole");

    w.maxFileRead = data[0] == 0 ? UINT32_MAX : data[0];
    w.addPackage(kPath, 1, std::string(reinterpret_cast<const char*>(file), fileSize));
    {
        platform::UniqueHandle handle;
        fuzz::check(platform::openFileForReading(kPath, handle) == 0, "the package did not open");
        SuffixVerdict read = SuffixVerdict::Good;
        fuzz::check(readSuffixVerdict(handle.get(), read), "the package could not be read");
        fuzz::check(read == verdict, "the verdict read in pieces differs from the one on the whole file");
    }
    fuzz::check(w.openHandles() == 0, "a handle was left open");
    return 0;
}
