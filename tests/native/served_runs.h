// Whole runs as the worker serves them, one arrival (or one due retry) at a
// time on one service context, with the tool printing what each start is
// given; and the devices' records they leave in the registry.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "arrival/arrival.h"
#include "device_arrival.h"
#include "listing_fixture.h"

class ServedRunsTest : public ListingTest {
protected:
    void SetUp() override {
        ListingTest::SetUp();
        context = std::make_unique<ServiceContext>();
    }

    // A listing line of a supported device with this serial (written as the
    // tool writes it, in quotes), version (none: no "fwversion=") and product.
    static std::string deviceLine(const std::string& serial, const std::string& version = "1.0.0",
                                  const std::string& product = "Runtime: [7c3b:51a0]") {
        std::string line = "Found " + product +
                           " ver=0100, devnum=5, cfg=1, intf=0, path=\"1-1\", alt=0, name=\"Z48\", serial=\"" +
                           serial + "\", active=1";
        return version == "none" ? line : line + ", fwversion=" + version;
    }
    static std::string dfuDeviceLine(const std::string& serial, const std::string& version = "1.0.0") {
        return deviceLine(serial, version, "DFU: [7c3b:51a1]");
    }
    static std::string listing(std::initializer_list<std::string> lines) {
        std::string text = kToolBanner + "\n";
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }
    static fake::ToolRun prints(std::vector<std::string> chunks) {
        fake::ToolRun run;
        run.chunks = std::move(chunks);
        return run;
    }
    static fake::ToolRun notStarted() {
        fake::ToolRun run;
        run.startError = 2;
        return run;
    }
    // A download that ends with "Done!", and one the device refuses.
    static fake::ToolRun downloadDone() { return prints({kDownloadStart, kDownloadEnd}); }
    static fake::ToolRun downloadFails() { return prints({kToolBanner + "\nstate(10) = dfuERROR\n"}); }

    // One arrival through the control handler's path, served by the worker's
    // step, the tool making `runs` in turn.
    void serve(std::vector<fake::ToolRun> runs, const std::wstring& arrival = kRuntimeArrival) {
        world().toolRuns.assign(runs.begin(), runs.end());
        onDeviceArrival(Arrival(arrival).data(), context.get());
        ASSERT_EQ(context->updateQueue.size(), 1u);
        serveNextRequest(*context);
    }
    // The worker's step with no arrival waiting: the first retry, once due.
    void serveRetry(std::vector<fake::ToolRun> runs) {
        world().toolRuns.assign(runs.begin(), runs.end());
        ASSERT_TRUE(context->updateQueue.empty());
        ASSERT_FALSE(context->retries.empty()) << "no retry waits: the worker would wait for ever";
        serveNextRequest(*context);
    }

    static fake::RegistryKey* deviceKey(const std::wstring& name) {
        return world().registryKey(L"SOFTWARE\\Orvo\\Z48 Update\\Devices\\" + name);
    }
    static std::wstring text(const fake::RegistryKey& key, const std::wstring& name) {
        auto found = key.values.find(name);
        if (found == key.values.end() || found->second.isNumber) return L"<missing>";
        return found->second.text;
    }
    static uint32_t number(const fake::RegistryKey& key, const std::wstring& name) {
        auto found = key.values.find(name);
        return found == key.values.end() || !found->second.isNumber ? 0xFFFFFFFF : found->second.number;
    }
    // A device's LastResult and LastResultText, as "10 package not taken: ...".
    static std::wstring result(const std::wstring& name) {
        const fake::RegistryKey* key = deviceKey(name);
        if (key == nullptr) return L"<no record>";
        return std::to_wstring(number(*key, L"LastResult")) + L" " + text(*key, L"LastResultText");
    }
    // The engine's records since `from` (an index into the world's records).
    static Texts engineSince(std::size_t from) {
        Texts engine;
        for (std::size_t i = from; i < world().records.size(); ++i) {
            if (world().records[i].source == L"Z48UpgradeProcess") engine.push_back(world().records[i].text);
        }
        return engine;
    }
    // The tools started since `from`: L listing, T detach, D download.
    static std::string startedSince(std::size_t from) {
        std::string started;
        for (std::size_t i = from; i < world().commands.size(); ++i) {
            const std::wstring& command = world().commands[i];
            started += command.find(L" -D ") != std::wstring::npos   ? 'D'
                       : command.find(L" -e ") != std::wstring::npos ? 'T'
                                                                     : 'L';
        }
        return started;
    }

    std::unique_ptr<ServiceContext> context;
};
