// A service folder with one package and a scripted DFU tool (its transcripts in
// transcripts.h).
#pragma once

#include "engine/update_device.h"
#include "eventlog/event_log.h"
#include "test_support.h"
#include "transcripts.h"

class ListingTest : public FakeWorldTest {
protected:
    void SetUp() override {
        FakeWorldTest::SetUp();
        world().modulePath = L"C:\\Svc\\svc.exe";
        addGoodPackage(L"C:\\Svc\\orvo-vantorz48-1.2.0.dfu", 100);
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

    UpdateDevice device;
};
