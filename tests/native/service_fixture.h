// The service over the fake SCM: controls handed to the registered handler,
// the states reported, and the process entry with arguments.
#pragma once

#include <vector>

#include "service/command_line.h"
#include "service/service_host.h"
#include "test_support.h"

class ServiceTest : public FakeWorldTest {
protected:
    void TearDown() override {
        FakeWorldTest::TearDown();
        EXPECT_EQ(world().notificationsAlive, 0) << "a device notification was left registered";
    }
    static ServiceContext* context() { return static_cast<ServiceContext*>(world().handlerContext); }
    static uint32_t control(uint32_t code, uint32_t eventType = 0, void* data = nullptr) {
        return world().handler(code, eventType, data, world().handlerContext);
    }
    static std::vector<uint32_t> states() {
        std::vector<uint32_t> result;
        for (const ServiceStatus& status : world().statusReports) result.push_back(status.currentState);
        return result;
    }
    static int runMain(std::vector<const char*> args) {
        args.insert(args.begin(), "svc.exe");
        return serviceProcessMain(static_cast<int>(args.size()), const_cast<char**>(args.data()));
    }
};
