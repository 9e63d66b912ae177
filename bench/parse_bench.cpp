// parseToolOutput on a 10 000-line listing against a floor that only cuts the
// same text into lines with wmemchr.
#include <benchmark/benchmark.h>

#include <cwchar>
#include <string>

#include "engine/update_device.h"
#include "platform/fake/fake_world.h"
#include "transcripts.h"

namespace {

// A busy listing: a banner, 9 900 lines of other DFU-capable devices and 99
// lines of supported devices (run-time and DFU mode, some inactive).
std::wstring listing() {
    std::wstring text = wide(kToolBanner) + L"\r\n";
    const std::wstring runtime = wide(runtimeLine()) + L"\r\n";
    for (int i = 0; i < 9999; ++i) {
        if (i % 100 == 99) {
            text += (i % 200 == 99)
                        ? runtime
                        : L"Found DFU: [7c3b:51a1] ver=0100, devnum=6, cfg=1, intf=0, path=\"1-2\", "
                          L"alt=0, name=\"Z48\", serial=\"SIM0002\", active=0, fwversion=1.0.0\r\n";
        } else {
            text += L"Found Runtime: [0483:df11] ver=2200, devnum=" + std::to_wstring(i % 128) +
                    L", cfg=1, intf=0, path=\"2-" + std::to_wstring(i % 16) +
                    L"\", alt=0, name=\"@Internal Flash  /0x08000000/04*016Kg\", serial=\"3574364C3034\"\r\n";
        }
    }
    return text;
}

void ParseListing(benchmark::State& state) {
    fake::world().reset();
    fake::world().keepRecords = false;
    const std::wstring text = listing();
    for (auto _ : state) {
        // The runner hands over its accumulated text; making that copy is not parsing.
        state.PauseTiming();
        std::wstring output = text;
        state.ResumeTiming();
        UpdateDevice device;
        device.targetVersion = L"1.2.0";
        device.parseToolOutput(std::move(output), ParseMode::Listing);
        benchmark::DoNotOptimize(device.curDev.mode);
        fake::world().calls.clear();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * sizeof(wchar_t)));
}
BENCHMARK(ParseListing);

void ParseFloor(benchmark::State& state) {
    const std::wstring text = listing();
    for (auto _ : state) {
        std::size_t lines = 0;
        const wchar_t* p = text.data();
        const wchar_t* end = p + text.size();
        while (p < end) {
            const wchar_t* feed = std::wmemchr(p, L'\n', static_cast<std::size_t>(end - p));
            if (feed == nullptr) break;
            ++lines;
            p = feed + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * sizeof(wchar_t)));
}
BENCHMARK(ParseFloor);

}  // namespace
