// A device a run leaves in DFU mode needing the package gets another run after
// a pause (the worker waits for it on its clock), a few times for one package,
// each with its record, then one record that it stays in its bootloader; a
// device that arrives again, or another package, starts the count afresh.
#include "served_runs.h"

namespace {

const std::wstring kPackage = L"orvo-vantorz48-1.2.0.dfu (30 bytes, CRC D84BCB02)";

std::wstring retryRecord(const std::wstring& serial, int retry, const std::wstring& package = kPackage) {
    return L"device " + serial + L" is left in DFU mode needing package " + package +
           L": it is tried again in 60 seconds (retry " + std::to_wstring(retry) + L" of 3)";
}

class RetryTest : public ServedRunsTest {
protected:
    const std::string dfuListing = listing({dfuDeviceLine("SIM0001")});
    // One download: F fails (the device's error state), U gives no result,
    // N does not start, D done.
    fake::ToolRun download(char outcome) const {
        switch (outcome) {
            case 'F':
                return downloadFails();
            case 'U':
                return prints({kToolBanner + "\n"});
            case 'N':
                return notStarted();
            default:
                return downloadDone();
        }
    }
    static std::size_t count(const Texts& texts, const std::wstring& text) {
        return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
    }
};

TEST_F(RetryTest, AFailedDownloadIsTriedAgainAfterAPauseAtMostThreeTimes) {
    struct Case {
        const char* downloads;  // each download's outcome, the arrival's first
        const wchar_t* result;  // the device's LastResult and text at the end
        bool givenUp;
    };
    const Case cases[] = {
        {"FD", L"4 download done", false},
        {"UFD", L"4 download done", false},
        {"NFFD", L"4 download done", false},
        {"FFFF", L"12 left in its bootloader: the package is not written into it again", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.downloads);
        world().reset();
        SetUp();
        const std::string outcomes = c.downloads;
        serve({prints({dfuListing}), download(outcomes[0])}, kDfuArrival);
        for (std::size_t i = 1; i < outcomes.size(); ++i) {
            ASSERT_EQ(context->retries.size(), 1u) << "download " << i;
            EXPECT_EQ(context->retries[0].dueMs, world().clockMs + 60000);
            serveRetry({prints({dfuListing}), download(outcomes[i])});
        }
        // Each retry waited its pause on the worker's clock, never slept.
        EXPECT_EQ(world().signalWaits, std::vector<uint32_t>(outcomes.size() - 1, 60000));
        std::string everyRun;  // each run lists, then downloads
        for (std::size_t i = 0; i < outcomes.size(); ++i) everyRun += "LD";
        EXPECT_EQ(startedSince(0), everyRun);
        Texts engine = engineSince(0);
        for (std::size_t retry = 1; retry < outcomes.size(); ++retry) {
            EXPECT_EQ(count(engine, retryRecord(L"SIM0001", static_cast<int>(retry))), 1u) << retry;
        }
        EXPECT_EQ(count(engine, retryRecord(L"SIM0001", static_cast<int>(outcomes.size()))), 0u);
        const std::wstring gaveUp = L"device SIM0001 stays in its bootloader: 4 runs did not write package " +
                                    kPackage + L" into it; unplug it and plug it in again";
        EXPECT_EQ(count(engine, gaveUp), c.givenUp ? 1u : 0u);
        if (c.givenUp) {
            EXPECT_EQ(engine.back(), gaveUp);
            EXPECT_EQ(world().records.back().type, code(EventType::Error));
        }
        EXPECT_EQ(result(L"SIM0001"), c.result);
        EXPECT_TRUE(context->retries.empty()) << "nothing left to try";
    }
}

TEST_F(RetryTest, ADeviceThatArrivesAgainOrAnotherPackageStartsAfresh) {
    struct Case {
        const char* what;
        bool newPackage;  // otherwise the device arrives again
        std::wstring retryRecord;
    };
    const std::wstring other = L"orvo-vantorz48-1.2.1.dfu (27 bytes, CRC BB377380)";
    const Case cases[] = {
        {"the device arrives again", false, retryRecord(L"SIM0001", 1)},
        {"another package", true, retryRecord(L"SIM0001", 1, other)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world().reset();
        SetUp();
        serve({prints({dfuListing}), downloadFails()}, kDfuArrival);
        serveRetry({prints({dfuListing}), downloadFails()});
        ASSERT_EQ(context->retries.size(), 1u);
        ASSERT_EQ(context->retries[0].attempt, 2u);
        std::size_t records = world().records.size();
        if (c.newPackage) {
            world().addPackage(L"C:\\Svc\\orvo-vantorz48-1.2.1.dfu", 200, withDfuSuffix("other image"));
            serveRetry({prints({dfuListing}), downloadFails()});
        } else {
            serve({prints({dfuListing}), downloadFails()}, kDfuArrival);
        }
        Texts engine = engineSince(records);
        ASSERT_FALSE(engine.empty());
        EXPECT_EQ(engine.back(), c.retryRecord);
        ASSERT_EQ(context->retries.size(), 1u) << "one retry a device";
        EXPECT_EQ(context->retries[0].attempt, 1u);
    }
}

TEST_F(RetryTest, ADeviceARunDidNotServeIsTriedAgainAndThatRunServesIt) {
    // SIM0002 in DFU mode is listed first; the run acts on SIM0001, listed last.
    const std::string both = listing({dfuDeviceLine("SIM0002"), deviceLine("SIM0001")});
    serve({prints({both}), prints({kDetachTranscript})});
    EXPECT_EQ(result(L"SIM0002"), L"2 listed; another device was updated in this run");
    EXPECT_EQ(engineSince(0).back(), retryRecord(L"SIM0002", 1));
    ASSERT_EQ(context->retries.size(), 1u);

    // Its retry acts on it, although another device that needs the package is listed after it.
    std::size_t tools = world().commands.size();
    serveRetry({prints({both}), downloadDone()});
    ASSERT_EQ(startedSince(tools), "LD");
    EXPECT_NE(world().commands.back().find(L" -S SIM0002 -D "), std::wstring::npos) << world().commands.back();
    EXPECT_EQ(result(L"SIM0002"), L"4 download done");
    EXPECT_EQ(result(L"SIM0001"), L"2 listed; another device was updated in this run");
    EXPECT_TRUE(context->retries.empty()) << "SIM0001 runs: its own arrival serves it";
}

TEST_F(RetryTest, NoRetryOnceAStopHasBegunNorForADeviceThatWasServedMeanwhile) {
    // A stop begins while the download runs: the next start serves the device.
    world().beforeCall = [this](fake::Call call) {
        if (call == fake::Call::StartTool && world().commands.size() == 2) context->stopGate.closed = true;
    };
    serve({prints({dfuListing}), downloadFails()}, kDfuArrival);
    world().beforeCall = nullptr;
    EXPECT_EQ(startedSince(0), "LD");
    EXPECT_TRUE(context->retries.empty());

    // A retry waits; the device arrives in run-time mode, updated: the retry goes.
    context->stopGate.closed = false;
    serve({prints({dfuListing}), downloadFails()}, kDfuArrival);
    ASSERT_EQ(context->retries.size(), 1u);
    serve({prints({kRuntimeCurrent})});
    EXPECT_TRUE(context->retries.empty());
}

}  // namespace
