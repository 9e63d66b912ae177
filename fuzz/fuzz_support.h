// Helpers shared by the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fake/fake_world.h"
#include "platform/platform.h"

namespace fuzz {

// Keeps the fake world from growing over millions of inputs: records are not
// stored, and whatever else it logged is forgotten. Cheap when nothing was
// logged, which is the usual case once records are off.
inline void quietWorld() {
    fake::World& w = fake::world();
    if (!w.keepRecords && w.calls.empty() && w.records.empty() && w.timeline.empty()) return;
    w.reset();
    w.keepRecords = false;
}

// A broken property is reported as a crash, so libFuzzer keeps the input.
inline void check(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

// The bytes as the tool's output reaches the parser: decoded in the ANSI code page.
inline std::wstring decoded(const uint8_t* data, std::size_t size) {
    return platform::ansiToWide(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzz
