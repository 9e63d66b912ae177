// The Windows test programs run under Wine here and on real Windows in the
// lab. A test that holds on only one of the two skips on the other with its
// reason, which GoogleTest prints and keeps in its XML, so that "0 failed"
// means the same on both and the lab's table shows what did not run and why.
// The system is told at run time (wintest::underWine), never at build time:
// the same executable runs in both places.
#pragma once

#include <gtest/gtest.h>

#include "win_test_support.h"

namespace wintest {

// Every skip reason begins with one of these: the kit's check under Wine
// allows no other skip than a Windows-only one.
constexpr char kWineOnly[] = "Wine only: ";
constexpr char kWindowsOnly[] = "Windows only: ";

}  // namespace wintest

// A test that relies on Wine's world (its Z: drive and /tmp, its plug-and-play
// service, its debug channels, a quirk of its own) skips on Windows.
#define WINTEST_WINE_ONLY(reason) \
    if (::wintest::underWine()) { \
    } else                        \
        GTEST_SKIP() << ::wintest::kWineOnly << reason

// A test of what only real Windows does skips under Wine.
#define WINTEST_WINDOWS_ONLY(reason) \
    if (!::wintest::underWine()) {   \
    } else                           \
        GTEST_SKIP() << ::wintest::kWindowsOnly << reason
