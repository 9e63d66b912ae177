// Arrivals injected through Wine's plug-and-play service reach a window
// registered for the interface class, from the injector and from the
// simulator. An arrival reaches every such window of the Wine session, so
// these tests must not run beside another test that registers one.
#include <gtest/gtest.h>

#include "arrival_inject.h"
#include "sim_device.h"
#include "system_skips.h"
#include "transcripts.h"

namespace simtest {
namespace {

// Both the receiver's own wait and the wait for its ready file use this limit. finish allows 5 s
// more, so the receiver can end by itself first.
const DWORD kReceiverLimitMs = 10000;
// The reason given when a Wine-only test is skipped on Windows.
const char kWinePlugPlay[] =
    "arrivals are sent through Wine's plug-and-play service (\\pipe\\wine_plugplay), which Windows has not";
// A class GUID other than the simulated device's, for an arrival that no receiver here registers
// for.
const wchar_t kOtherClass[] = L"{0b7a2f39-5c1e-4d64-8f3a-2e9d71c4a508}";

// arrival_receiver.exe, started and registered.
class Receiver {
public:
    // The receiver gets the path of its ready file, the limit in milliseconds and the number of
    // arrivals to wait for. The ready file is in a fresh folder per receiver, so a file left by an
    // earlier receiver cannot make this one look ready.
    explicit Receiver(const std::wstring& name, unsigned count = 1) : ready_(freshFolder(name) + L"ready") {
        started_ = program_.start(L"\"" + wintest::programFolder() + L"arrival_receiver.exe\" \"" + ready_ +
                                  L"\" " + std::to_wstring(kReceiverLimitMs) + L" " + std::to_wstring(count));
    }
    // An arrival sent before the window is registered is lost.
    bool ready() const { return started_ && wintest::waitForFile(ready_, kReceiverLimitMs); }
    // Waits for the receiver to exit and returns what it printed: one line per arrival it got.
    wintest::Captured finish() { return program_.finish(kReceiverLimitMs + 5000); }

private:
    std::wstring ready_;
    wintest::RunningProgram program_;
    bool started_ = false;
};

// Runs inject_arrival.exe from the test's own folder with no input and a 15 s limit.
wintest::Captured inject(const std::wstring& arguments) {
    return wintest::runCaptured(L"\"" + wintest::programFolder() + L"inject_arrival.exe\" " + arguments,
                                nullptr, 15000);
}

TEST(ArrivalInjection, ReachesAWindowRegisteredForTheClass) {
    WINTEST_WINE_ONLY(kWinePlugPlay);
    Receiver receiver(L"inject plain");
    ASSERT_TRUE(receiver.ready());
    wintest::Captured injected = inject(L"\"" + kDfuArrival + L"\"");

    EXPECT_EQ(injected.exitCode, 0u) << injected.output;
    wintest::Captured received = receiver.finish();
    EXPECT_EQ(received.exitCode, 0u);
    EXPECT_EQ(received.output, wintest::toUtf8(kDfuArrival) + "\r\n");
}

TEST(ArrivalInjection, AnArrivalOfAnotherClassIsNotDelivered) {
    WINTEST_WINE_ONLY(kWinePlugPlay);
    Receiver receiver(L"inject other class");
    ASSERT_TRUE(receiver.ready());

    // The other-class arrival is sent first and a marker of the device's class after it. Getting
    // only the marker shows the first arrival was dropped, not merely late.
    EXPECT_EQ(inject(L"\\\\?\\OTHER#1 " + std::wstring(kOtherClass)).exitCode, 0u);
    EXPECT_EQ(inject(L"\\\\?\\MARKER#2").exitCode, 0u);

    wintest::Captured received = receiver.finish();
    EXPECT_EQ(received.exitCode, 0u);
    EXPECT_EQ(received.output, "\\\\?\\MARKER#2\r\n") << "only the class registered for";
}

TEST(ArrivalInjection, TheInjectorRejectsBadUsage) {
    // The cases are: no interface name; a second argument that is not a GUID; a GUID cut short;
    // and "a b c", where "b" is not a GUID. Each must give 87 (ERROR_INVALID_PARAMETER).
    const wchar_t* const kBadUsages[] = {L"", L"name not-a-guid", L"name {0b7a2f39-5c1e-4d64-8f3a}", L"a b c"};
    for (const wchar_t* arguments : kBadUsages) {
        SCOPED_TRACE(wintest::toUtf8(arguments));
        EXPECT_EQ(inject(arguments).exitCode, 87u);
    }
}

TEST(ArrivalInjection, AFailedCallBecomesItsStatusInsteadOfACrash) {
    // The client stub raises the RPC status as an exception; twice, so the
    // handler is known to be ready again after the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // No one serves this pipe, so the call fails. The status must come back as the result
        // rather than end the test process.
        EXPECT_EQ(sim::injectArrival(L"\\\\?\\NOBODY", sim::kDeviceInterfaceClass, 10000,
                                     L"\\pipe\\sim_nobody_listens_here"),
                  static_cast<unsigned long>(RPC_S_SERVER_UNAVAILABLE));
    }
}

struct ReenumerationCase {
    const wchar_t* name;
    const char* state;
    bool detach;  // else download
    const wchar_t* serialArgument;
    const char* arrivalPid;
    const char* arrivalSerial;
};

// Detach always announces the DFU identity 51A1. Download announces the device's run-time pid,
// which is 51A2 when the state sets it. "reenumdelay" delays the announcement, and the receiver
// must still get it within its limit.
const ReenumerationCase kReenumerations[] = {
    {L"reenum detach", "mode=runtime\n", true, L"SIM0001", "51A1", "SIM0001"},
    {L"reenum detach 51a2", "mode=runtime\npid=51a2\n", true, L"SIM0001", "51A1", "SIM0001"},
    {L"reenum download", "mode=dfu\n", false, L"SIM0001", "51A0", "SIM0001"},
    {L"reenum download 51a2", "mode=dfu\npid=51a2\n", false, L"SIM0001", "51A2", "SIM0001"},
    {L"reenum serial blank", "mode=dfu\nserial=SIM 7\n", false, L"\"SIM 7\"", "51A0", "SIM 7"},
    {L"reenum delayed", "mode=runtime\nreenumdelay=300\n", true, L"SIM0001", "51A1", "SIM0001"},
};

TEST(ArrivalInjection, TheSimulatorAnnouncesItsReenumeration) {
    WINTEST_WINE_ONLY(kWinePlugPlay);
    for (const ReenumerationCase& c : kReenumerations) {
        SCOPED_TRACE(wintest::toUtf8(c.name));
        SimDevice device(c.name);
        ASSERT_TRUE(device.installed());
        device.setState(c.state);
        // The -d pid is taken from the case's state text: 51a2 when the state sets it, else the
        // default 51a0.
        std::wstring pid = std::string(c.state).find("pid=51a2") != std::string::npos ? L"51a2" : L"51a0";
        std::wstring arguments =
            c.detach ? detachArguments(pid, c.serialArgument, 1)
                     : downloadArguments(pid, c.serialArgument, device.addPackage(L"orvo-vantorz48-3.0.0.dfu"));
        // The receiver is registered before the tool runs, since an arrival sent earlier would be
        // lost.
        Receiver receiver(std::wstring(c.name) + L" receiver");
        ASSERT_TRUE(receiver.ready());

        wintest::Captured tool = device.run(arguments);

        EXPECT_EQ(tool.exitCode, 0u) << tool.output;
        wintest::Captured received = receiver.finish();
        EXPECT_EQ(received.exitCode, 0u);
        EXPECT_EQ(received.output, printedArrivalName(c.arrivalPid, c.arrivalSerial) + "\r\n");
    }
}

TEST(ArrivalInjection, NoReenumMeansNoArrival) {
    WINTEST_WINE_ONLY(kWinePlugPlay);
    SimDevice device(L"reenum none");
    ASSERT_TRUE(device.installed());
    // failure=noreenum makes announceArrival return before it marks the device present or injects
    // anything.
    device.setState("mode=dfu\nfailure=noreenum\n");
    Receiver receiver(L"reenum none receiver");
    ASSERT_TRUE(receiver.ready());

    wintest::Captured tool =
        device.run(downloadArguments(L"51a0", L"SIM0001", device.addPackage(L"orvo-vantorz48-3.0.0.dfu")));
    EXPECT_EQ(tool.exitCode, 0u) << tool.output;
    // Whatever the tool announced would arrive before this marker.
    EXPECT_EQ(inject(L"\\\\?\\MARKER#3").exitCode, 0u);

    wintest::Captured received = receiver.finish();
    // Only the marker may reach the receiver, so the download announced nothing.
    EXPECT_EQ(received.output, "\\\\?\\MARKER#3\r\n");
}

}  // namespace
}  // namespace simtest
