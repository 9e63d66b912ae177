#include "packages/package_check.h"

#include <algorithm>
#include <vector>

#include "packages/dfu_crc.h"
#include "packages/version.h"

namespace {

constexpr uint32_t kSharingViolation = 32;
// Large enough that the CRC, not the reads, sets the pace.
constexpr uint32_t kReadChunk = 64 * 1024;

// Reads exactly `count` bytes from `offset`; a read that ends early is retried
// from where it stopped, one that reads nothing means the file is shorter.
bool readExactly(platform::Handle file, uint64_t offset, uint8_t* buffer, uint32_t count) {
    while (count > 0) {
        uint32_t read = 0;
        if (!platform::readFileAt(file, offset, buffer, count, read) || read == 0) return false;
        offset += read;
        buffer += read;
        count -= read;
    }
    return true;
}

Unusable suffixProblem(SuffixVerdict verdict) {
    switch (verdict) {
        case SuffixVerdict::BadCrc:
            return {L"package passed over, DFU suffix CRC does not match: %s"};
        case SuffixVerdict::OtherVendor:
            return {L"package passed over, DFU suffix is for another vendor: %s"};
        case SuffixVerdict::OtherProduct:
            return {L"package passed over, DFU suffix is for another product: %s"};
        case SuffixVerdict::None:
        case SuffixVerdict::Good:
            break;
    }
    return {};
}

}  // namespace

bool readSuffixVerdict(platform::Handle file, SuffixVerdict& verdict) {
    uint64_t size = 0;
    if (!platform::getFileSize(file, size)) return false;
    uint8_t last[kDfuSuffixSize];
    DfuSuffix suffix;
    if (size < kDfuSuffixSize) {
        verdict = SuffixVerdict::None;
        return true;
    }
    if (!readExactly(file, size - kDfuSuffixSize, last, kDfuSuffixSize)) return false;
    if (!readDfuSuffix(last, suffix)) {
        verdict = SuffixVerdict::None;
        return true;
    }
    std::vector<uint8_t> buffer(kReadChunk);
    uint32_t crc = kDfuCrcStart;
    const uint64_t covered = size - kDfuCrcSize;
    for (uint64_t offset = 0; offset < covered;) {
        uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(kReadChunk, covered - offset));
        if (!readExactly(file, offset, buffer.data(), count)) return false;
        crc = dfuCrc(crc, buffer.data(), count);
        offset += count;
    }
    verdict = judgeDfuSuffix(suffix, crc);
    return true;
}

Unusable checkPackage(PackageCandidate& candidate) {
    // The name first: it needs no access to the file.
    std::string version;
    if (!findPackageVersion(candidate.path, version)) return {L"Failed to get version from DFU file: %s"};

    uint32_t error = platform::openFileForReading(candidate.path, candidate.file);
    if (error == kSharingViolation) return {L"package passed over, in use by another program: %s"};
    if (error != 0) {
        return {L"package passed over, it cannot be opened: %s, error code is %d", static_cast<int32_t>(error)};
    }
    // A time that cannot be read must not make the package look old (and so
    // be deleted): such a package takes no part at all.
    if (!platform::getCreationTime(candidate.file.get(), candidate.created)) {
        return {L"package passed over, its creation time cannot be read: %s"};
    }

    SuffixVerdict verdict = SuffixVerdict::None;
    if (!readSuffixVerdict(candidate.file.get(), verdict)) {
        return {L"package passed over, it cannot be read: %s"};
    }
    if (Unusable problem = suffixProblem(verdict)) return problem;
    return {};
}
