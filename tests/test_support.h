// Shared set-up for native tests: a fresh fake world for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eventlog/event_log.h"
#include "platform/fake/fake_world.h"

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

// The value a record of this type carries.
inline uint16_t code(EventType type) { return static_cast<uint16_t>(type); }
