// The first records of a fresh process, as the service and the engine write
// them when the service starts: each source numbers from its own start (the
// engine from 21, the service from 1), whichever writes first.
#include <gtest/gtest.h>

#include "eventlog/event_log.h"
#include "platform/fake/fake_world.h"

namespace {

TEST(FirstRecords, EachSourceNumbersFromItsOwnStart) {
    fake::World& w = fake::world();
    reportEvent(upgradeLog, EventType::Information, L"engine 1");
    reportEvent(serviceLog, EventType::Information, L"service 1");
    reportEvent(upgradeLog, EventType::Information, L"engine 2");
    reportEvent(serviceLog, EventType::Information, L"service 2");
    struct Expected {
        const wchar_t* source;
        uint32_t eventId;
    };
    const Expected expected[] = {
        {L"Z48UpgradeProcess", 21},
        {L"OrvoZ48WindowsUpdateService", 1},
        {L"Z48UpgradeProcess", 22},
        {L"OrvoZ48WindowsUpdateService", 2},
    };
    ASSERT_EQ(w.records.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(w.records[i].source, expected[i].source) << i;
        EXPECT_EQ(w.records[i].eventId, expected[i].eventId) << i;
    }
}

}  // namespace
