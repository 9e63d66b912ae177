// A service folder with one package and a scripted DFU tool.
#pragma once

#include "engine/update_device.h"
#include "eventlog/event_log.h"
#include "test_support.h"

class ListingTest : public FakeWorldTest {
protected:
    void SetUp() override {
        FakeWorldTest::SetUp();
        world().modulePath = L"C:\\Svc\\svc.exe";
        world().addFile(L"C:\\Svc\\orvo-vantorz48-1.2.0.dfu", 100);
    }
    void TearDown() override {
        device.packageFile.reset();  // held by the run's record until it goes
        FakeWorldTest::TearDown();
    }
    // Queues a tool start that prints `chunks` and exits.
    static void toolPrints(std::vector<std::string> chunks) {
        fake::ToolRun run;
        run.chunks = std::move(chunks);
        world().toolRuns.push_back(run);
    }

    // A listing of the run-time device at `version`, which tells runs apart.
    static std::string runtimeListing(const std::string& version) {
        return "dfu-util 0.11\nFound Runtime: [7c3b:51a0] ver=0100, devnum=5, cfg=1, intf=0, path=\"1-1\", "
               "alt=0, name=\"Z48\", serial=\"SIM0001\", active=1, fwversion=" +
               version + "\n";
    }

    static constexpr const char* kRuntimeOlder =
        "dfu-util 0.11\nFound Runtime: [7c3b:51a0] ver=0100, devnum=5, cfg=1, intf=0, path=\"1-1\", "
        "alt=0, name=\"Z48\", serial=\"SIM0001\", active=1, fwversion=1.0.0\n";
    static constexpr const char* kRuntimeCurrent =
        "dfu-util 0.11\nFound Runtime: [7c3b:51a0] ver=0100, devnum=5, cfg=1, intf=0, path=\"1-1\", "
        "alt=0, name=\"Z48\", serial=\"SIM0001\", active=1, fwversion=1.2.0\n";
    static constexpr const char* kDfuOlder =
        "dfu-util 0.11\nFound DFU: [7c3b:51a1] ver=0100, devnum=6, cfg=1, intf=0, path=\"1-1\", "
        "alt=0, name=\"Z48\", serial=\"SIM0001\", active=1, fwversion=1.0.0\n";

    UpdateDevice device;
};
