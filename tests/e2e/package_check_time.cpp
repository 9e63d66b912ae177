// Times the package check as a run makes it, through the real file calls and
// the system's CNG, for the benchmark: a package of SIZE MiB written to PATH
// (a name with a version; left there, so the caller can compare its digest),
// checked without a digest list and with one, TIMES each.
//   package_check_time PATH SIZE TIMES
// prints "package check: X MB/s; with a digest list: Y MB/s (SIZE MiB, TIMES
// times); SHA-256 DIGEST". Exit 0 when every check passed.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "dfu_package.h"
#include "packages/package_check.h"
#include "policy/digest_text.h"

namespace {

bool writePackage(const std::wstring& path, std::size_t bytes) {
    std::mt19937 random(35);
    std::string body(bytes - kDfuSuffixSize, '\0');
    for (char& c : body) c = static_cast<char>(random());
    const std::string content = withDfuSuffix(body);
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                    written == content.size();
    CloseHandle(file);
    return ok;
}

// Megabytes (10^6 bytes) a second over `times` checks; false when one failed.
bool timeChecks(const std::wstring& path, bool digest, int times, double bytes, double& megabytesPerSecond,
                std::wstring& digestSeen) {
    PackageChecks checks;
    checks.digest = digest;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i) {
        PackageCandidate candidate;
        candidate.path = path;
        if (Unusable why = checkPackage(candidate, checks)) {
            std::fprintf(stderr, "%ls\n", why.record.c_str());
            return false;
        }
        if (digest) digestSeen = candidate.digest ? digestText(*candidate.digest) : L"none";
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    megabytesPerSecond = bytes * times / spent.count() / 1e6;
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: package_check_time PATH SIZE_MIB TIMES\n");
        return 2;
    }
    const std::wstring path = argv[1];
    const std::size_t bytes = static_cast<std::size_t>(_wtoi(argv[2])) << 20;
    const int times = _wtoi(argv[3]);
    if (bytes <= kDfuSuffixSize || times < 1 || !writePackage(path, bytes)) return 2;
    double plain = 0, judged = 0;
    std::wstring digest;
    if (!timeChecks(path, false, times, static_cast<double>(bytes), plain, digest) ||
        !timeChecks(path, true, times, static_cast<double>(bytes), judged, digest)) {
        std::fprintf(stderr, "the package check failed\n");
        return 1;
    }
    std::printf("package check: %.1f MB/s; with a digest list: %.1f MB/s (%zu MiB, %d times); SHA-256 %ls\n",
                plain, judged, bytes >> 20, times, digest.c_str());
    return 0;
}
