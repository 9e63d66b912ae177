#include "packages/package_check.h"

#include <algorithm>
#include <vector>

#include "eventlog/event_log.h"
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
        if (platform::readFileAt(file, offset, buffer, count, read) != 0 || read == 0) return false;
        offset += read;
        buffer += read;
        count -= read;
    }
    return true;
}

// The record of a package passed over: `format` with the package's full path
// for its %s and `code` for a %d after it.
Unusable passedOver(const wchar_t* format, const std::wstring& path, int32_t code = 0) {
    wchar_t text[kEventTextSize];
    std::size_t length = formatEventText(text, format, {path, code});
    return {std::wstring(text, length)};
}

}  // namespace

bool readSuffixVerdict(platform::Handle file, SuffixVerdict& verdict, PackageBytes* bytes, DigestPass* digest) {
    uint64_t size = 0;
    if (platform::getFileSize(file, size) != 0) return false;
    if (bytes != nullptr) *bytes = PackageBytes{size, 0};
    uint8_t last[kDfuSuffixSize];
    DfuSuffix suffix;
    if (size < kDfuSuffixSize) {
        verdict = SuffixVerdict::TooShort;
        return true;
    }
    if (!readExactly(file, size - kDfuSuffixSize, last, kDfuSuffixSize)) return false;
    if (!readDfuSuffix(last, size, suffix)) {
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
        if (digest != nullptr) digest->add(buffer.data(), count);
        offset += count;
    }
    // The CRC's own four bytes close the digest: they were read with the suffix.
    if (digest != nullptr) digest->add(last + kDfuSuffixSize - kDfuCrcSize, kDfuCrcSize);
    verdict = judgeDfuSuffix(suffix, crc);
    if (bytes != nullptr && verdict == SuffixVerdict::Good) bytes->crc = suffix.crc;
    return true;
}

Unusable checkPackage(PackageCandidate& candidate, const PackageChecks& checks) {
    const std::wstring& path = candidate.path;
    const PathCheck& pathCheck = checks.pathCheck;
    // The name first: it needs no access to the file.
    if (!findPackageVersion(path, candidate.version)) {
        return passedOver(L"Failed to get version from DFU file: %s", path);
    }
    // A package others may change is never even opened.
    if (pathCheck) {
        if (std::wstring refused = pathCheck(path); !refused.empty()) return {refused};
    }

    uint32_t error = platform::openFileForReading(path, candidate.file);
    if (error == kSharingViolation)
        return passedOver(L"package passed over, in use by another program: %s", path);
    if (error != 0) {
        return passedOver(L"package passed over, it cannot be opened: %s, error code is %d", path,
                          static_cast<int32_t>(error));
    }
    // A time that cannot be read must not make the package look old (and so
    // be deleted): such a package takes no part at all.
    if (platform::getCreationTime(candidate.file.get(), candidate.created) != 0) {
        return passedOver(L"package passed over, its creation time cannot be read: %s", path);
    }

    // Only a suffix proves the bytes whole: a package without one, or with
    // one that does not fit, is never flashed.
    // A digest asked for and not had would let a package pass a list it is
    // on (or off): such a package takes no part.
    static const wchar_t kNoDigest[] =
        L"package passed over, its SHA-256 digest cannot be computed: %s, error code is %d";
    DigestPass digest;
    if (checks.digest) {
        if (uint32_t error = platform::startSha256(digest.hash)) {
            return passedOver(kNoDigest, path, static_cast<int32_t>(error));
        }
    }
    SuffixVerdict verdict = SuffixVerdict::None;
    if (!readSuffixVerdict(candidate.file.get(), verdict, &candidate.bytes,
                           checks.digest ? &digest : nullptr)) {
        return passedOver(L"package passed over, it cannot be read: %s", path);
    }
    if (const wchar_t* problem = suffixPassOverRecord(verdict)) return passedOver(problem, path);
    if (checks.digest) {
        platform::Sha256Digest value{};
        if (digest.error == 0) digest.error = platform::finishSha256(digest.hash, value);
        if (digest.error != 0) return passedOver(kNoDigest, path, static_cast<int32_t>(digest.error));
        candidate.digest = value;
    }
    return {};
}
