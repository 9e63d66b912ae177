// The values the SCM and the device-event broadcast carry, as the system
// documents them. They are written here apart from the product's constants, so
// a wrong constant fails a test instead of agreeing with itself.
#include <vector>

#include "arrival/service_context.h"
#include "device_arrival.h"
#include "service_fixture.h"
#include "transcripts.h"

namespace {

// SERVICE_STATUS.dwCurrentState
constexpr uint32_t kStopped = 1, kStartPending = 2, kStopPending = 3, kRunning = 4;
// Service control codes, the device-event types of SERVICE_CONTROL_DEVICEEVENT
// and the power-event types of SERVICE_CONTROL_POWEREVENT.
constexpr uint32_t kStop = 1, kInterrogate = 4, kDeviceEvent = 11, kPowerEvent = 13;
constexpr uint32_t kArrival = 0x8000, kRemoveComplete = 0x8004;
constexpr uint32_t kPowerStatusChange = 0xA, kResumeAutomatic = 0x12;
// SERVICE_STATUS.dwControlsAccepted
constexpr uint32_t kAcceptStop = 0x1, kAcceptPowerEvent = 0x40, kAcceptPreshutdown = 0x100;

// Every case starts the service; it is stopped before the checks of the end.
class ServiceValuesTest : public ServiceTest {
protected:
    void TearDown() override {
        control(kStop);
        ServiceTest::TearDown();
    }
};

TEST_F(ServiceValuesTest, StatusReportsAndNotificationClass) {
    serviceMain(0, nullptr);
    EXPECT_EQ(states(), (std::vector<uint32_t>{kStartPending, kRunning}));
    for (const ServiceStatus& status : world().statusReports) EXPECT_EQ(status.serviceType, 0x10u);
    EXPECT_EQ(world().statusReports.back().controlsAccepted,
              kAcceptStop | kAcceptPowerEvent | kAcceptPreshutdown);
    // Registered for the class device interface names carry.
    ASSERT_EQ(world().notificationClasses.size(), 1u);
    EXPECT_EQ(guidText(world().notificationClasses[0]), kInterfaceClassText);

    world().statusReports.clear();
    EXPECT_EQ(control(kStop), 0u);
    EXPECT_EQ(states(), (std::vector<uint32_t>{kStopPending, kStopped}));
}

// Controls the system may send a running service: a device arrival queues a
// request, and so does a change of the power status while a run has held
// devices; stop is checked above.
TEST_F(ServiceValuesTest, ControlsAsTheSystemSendsThem) {
    struct Case {
        uint32_t code;
        uint32_t eventType;
        bool withArrival;
        bool devicesHeld;
        std::size_t queued;
    };
    const Case cases[] = {
        {kDeviceEvent, kArrival, true, false, 1},
        {kDeviceEvent, kRemoveComplete, true, false, 0},
        {kDeviceEvent, 0x8001, true, false, 0},
        {kInterrogate, 0, false, false, 0},
        {kDeviceEvent + 1, kArrival, true, false, 0},
        {kPowerEvent, kPowerStatusChange, false, true, 1},
        {kPowerEvent, kPowerStatusChange, false, false, 0},
        {kPowerEvent, kResumeAutomatic, false, true, 0},
    };
    const Arrival arrival(kRuntimeArrival);
    serviceMain(0, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "control " << c.code << ", event " << c.eventType);
        context()->updateQueue.clear();
        context()->devicesHeld = c.devicesHeld;
        world().statusReports.clear();
        EXPECT_EQ(control(c.code, c.eventType, c.withArrival ? const_cast<void*>(arrival.data()) : nullptr),
                  0u);
        EXPECT_EQ(context()->updateQueue.size(), c.queued);
        EXPECT_TRUE(world().statusReports.empty());
    }
}

}  // namespace
