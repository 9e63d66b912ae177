// The package check as a run makes it, through an open file of the fake world:
// a 4 MiB package's suffix and CRC read once, without a digest list and with
// one (its SHA-256 computed in that same read). Each reports the bytes it read
// for every byte of the package: the digest must cost no second read.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "dfu_package.h"
#include "packages/package_check.h"
#include "platform/fake/fake_world.h"

namespace {

constexpr std::size_t kPackageBytes = 4u << 20;
const std::wstring kPath = L"C:\\Svc\\orvo-vantorz48-1.4.2.dfu";

void addPackage() {
    fake::World& w = fake::world();
    w.reset();
    w.keepLog = false;  // a long run: no call log
    std::mt19937 random(35);
    std::string body(kPackageBytes - kDfuSuffixSize, '\0');
    for (char& c : body) c = static_cast<char>(random());
    w.addPackage(kPath, 1, withDfuSuffix(body));
}

void checkPackageOnce(benchmark::State& state, bool digest) {
    addPackage();
    platform::UniqueHandle file;
    if (platform::openFileForReading(kPath, file) != 0) state.SkipWithError("the package cannot be opened");
    for (auto _ : state) {
        SuffixVerdict verdict = SuffixVerdict::None;
        DigestPass pass;
        platform::Sha256Digest value{};
        if (digest && platform::startSha256(pass.hash) != 0) state.SkipWithError("no hash");
        bool read = readSuffixVerdict(file.get(), verdict, nullptr, digest ? &pass : nullptr);
        if (digest && (pass.error != 0 || platform::finishSha256(pass.hash, value) != 0)) {
            state.SkipWithError("the digest failed");
        }
        benchmark::DoNotOptimize(value);
        if (!read || verdict != SuffixVerdict::Good) state.SkipWithError("the package did not pass");
    }
    const double bytes = static_cast<double>(state.iterations()) * kPackageBytes;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["read_per_byte"] = static_cast<double>(fake::world().fileBytesRead) / bytes;
    file.reset();
}

void PackageCheck(benchmark::State& state) { checkPackageOnce(state, false); }
BENCHMARK(PackageCheck);

void PackageCheckWithDigest(benchmark::State& state) { checkPackageOnce(state, true); }
BENCHMARK(PackageCheckWithDigest);

}  // namespace
