// Shared set-up for native tests: a fresh fake world for every test.
#pragma once

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "dfu_package.h"
#include "eventlog/event_log.h"
#include "platform/fake/fake_world.h"
#include "platform/platform_types.h"

class FakeWorldTest : public ::testing::Test {
protected:
    void SetUp() override { fake::world().reset(); }
    void TearDown() override {
        EXPECT_EQ(world().openHandles(), 0u) << "a handle was left open";
        EXPECT_EQ(world().badCloses, 0) << "a handle was closed twice";
        EXPECT_EQ(world().hangs, 0) << "a read would have waited for ever";
        EXPECT_EQ(world().jobsAlive, 0) << "a tool job was not released";
    }
    static fake::World& world() { return fake::world(); }
    static std::vector<std::wstring> texts() { return fake::world().recordTexts(); }
    static std::size_t openHandlesNow() { return fake::world().openHandles(); }
};

using Texts = std::vector<std::wstring>;

// A firmware package as the family's tools make it: a few bytes with a DFU
// suffix for 7c3b:51a1. Only such a package is ever chosen.
inline void addGoodPackage(const std::wstring& path, uint64_t created) {
    fake::world().addPackage(path, created, withDfuSuffix("firmware image"));
}

// The value a record of this type carries.
inline uint16_t code(EventType type) { return static_cast<uint16_t>(type); }

// A GUID as device interface names carry it: lower case, in braces.
inline std::wstring guidText(const Guid& guid) {
    wchar_t text[39];
    std::swprintf(text, 39, L"{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", guid.data1, guid.data2,
                  guid.data3, guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3], guid.data4[4],
                  guid.data4[5], guid.data4[6], guid.data4[7]);
    return text;
}
