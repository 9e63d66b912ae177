// The DFU suffix check of a 4 MiB package held in memory (its CRC is nearly
// all of the work) against a plain read of the same buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "dfu_package.h"
#include "packages/dfu_suffix.h"

namespace {

constexpr std::size_t kPackageBytes = 4u << 20;

const std::string& package() {
    static const std::string bytes = [] {
        std::mt19937 random(48);
        std::string body(kPackageBytes - kDfuSuffixSize, '\0');
        for (char& c : body) c = static_cast<char>(random());
        return withDfuSuffix(body);
    }();
    return bytes;
}

const uint8_t* data() { return reinterpret_cast<const uint8_t*>(package().data()); }

void PackageCrc(benchmark::State& state) {
    for (auto _ : state) {
        SuffixVerdict verdict = checkDfuFile(data(), package().size());
        benchmark::DoNotOptimize(verdict);
        if (verdict != SuffixVerdict::Good) state.SkipWithError("the package's CRC does not match");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * package().size()));
}
BENCHMARK(PackageCrc);

// Every byte of the buffer loaded once, eight at a time.
void MemoryReadFloor(benchmark::State& state) {
    for (auto _ : state) {
        uint64_t sum = 0;
        for (std::size_t i = 0; i + 8 <= package().size(); i += 8) {
            uint64_t word;
            std::memcpy(&word, data() + i, 8);
            sum += word;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * package().size()));
}
BENCHMARK(MemoryReadFloor);

}  // namespace
