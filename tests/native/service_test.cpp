/*
 * Tests the service host against the fake SCM world. serviceMain reports start-pending and then
 * running, registers the handler and a device notification, and starts one worker on the shared
 * ServiceContext; control() then calls the registered handler as the SCM would. runMain drives the
 * command line through install, uninstall, bad arguments and auto-install, and installService's
 * entry settings are checked one by one, each failed setting being only a warning. Each case
 * resets the world first, compares the event texts, and expects every handle closed. Tests that
 * start the service end with a stop control, so TearDown finds no notification left registered.
 */
#include "eventlog/event_log.h"
#include "names/service_codes.h"
#include "service/command_line.h"
#include "service/install.h"
#include "service/service_host.h"
#include "service_fixture.h"

namespace {

// Start and stop, with the device notification registered or refused: the
// records and status reports of each, and nothing left registered.
TEST_F(ServiceTest, StartAndStopWithAndWithoutTheNotification) {
    struct Case {
        bool notificationFails;
        Texts startRecords;
        EventType lastStartType;
        std::size_t workers;
        Texts stopRecords;
    };
    // Even when the notification is refused, the status still moves to running, but no worker
    // thread starts and the stop path has nothing to unregister.
    const Case cases[] = {
        {false,
         {L"register service control handler success.", L"in registerStart", L"initialize service success."},
         EventType::Success,
         1,
         {L"control code: SERVICE_CONTROL_STOP.", L"enter onStop function.", L"unregister device notification.",
          L"service control stop success."}},
        {true,
         {L"register service control handler success.", L"in registerStart",
          L"register device notification failed.", L"initialize service failed."},
         EventType::Error,
         0,
         {L"control code: SERVICE_CONTROL_STOP.", L"enter onStop function.", L"service control stop success."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notificationFails ? "notification refused" : "notification registered");
        world().reset();
        // failOnce without an error code still makes the next RegisterDeviceNotification fail.
        if (c.notificationFails) world().failOnce(fake::Call::RegisterDeviceNotification);
        serviceMain(0, nullptr);
        EXPECT_EQ(texts(), c.startRecords);
        EXPECT_EQ(world().records.back().type, code(c.lastStartType));
        ASSERT_EQ(world().statusReports.size(), 2u);
        const ServiceStatus& pending = world().statusReports[0];
        const ServiceStatus& running = world().statusReports[1];
        EXPECT_EQ(pending.serviceType, 0x10u);
        EXPECT_EQ(pending.currentState, kServiceStartPending);
        EXPECT_EQ(pending.controlsAccepted, 0u);
        EXPECT_EQ(running.currentState, kServiceRunning);
        // 0x141 is 0x1 (stop) + 0x40 (power event) + 0x100 (preshutdown).
        EXPECT_EQ(running.controlsAccepted, 0x141u);  // stop, power events, preshutdown
        EXPECT_EQ(running.waitHint, 30000u);
        EXPECT_EQ(running.checkPoint + running.win32ExitCode + running.serviceSpecificExitCode, 0u);
        ASSERT_EQ(world().threads.size(), c.workers);
        if (c.workers == 1) {
            // The worker thread receives the same context pointer the handler was registered with,
            // so arrivals queued by the handler reach it.
            EXPECT_EQ(world().threads[0].second, context());
            ASSERT_EQ(world().notificationClasses.size(), 1u);
            // Only the first field of the registered interface class GUID is checked.
            EXPECT_EQ(world().notificationClasses[0].data1, 0x6F2C1B84u);
        }

        // Clearing first leaves only what the stop control itself records and reports.
        world().records.clear();
        world().statusReports.clear();
        EXPECT_EQ(control(kServiceControlStop), 0u);
        EXPECT_EQ(texts(), c.stopRecords);
        EXPECT_EQ(states(), (std::vector<uint32_t>{kServiceStopPending, kServiceStopped}));
        EXPECT_EQ(world().statusReports.back().waitHint, 30000u);
        EXPECT_EQ(world().notificationsAlive, 0);
    }
}

TEST_F(ServiceTest, HandlerRegistrationFails) {
    world().failOnce(fake::Call::RegisterHandler);
    serviceMain(0, nullptr);
    EXPECT_EQ(texts(), (Texts{L"register service control handler failed.", L"initialize service failed."}));
    EXPECT_TRUE(world().statusReports.empty());
    EXPECT_TRUE(world().threads.empty());
}

TEST_F(ServiceTest, OtherControlsDoNothing) {
    serviceMain(0, nullptr);
    world().records.clear();
    world().statusReports.clear();
    // An interrogate, a device removal and an unknown code 200 all return 0 and must not record,
    // report or queue anything.
    const std::pair<uint32_t, uint32_t> controls[] = {
        {kServiceControlInterrogate, 0},
        {kServiceControlDeviceEvent, kDbtDeviceRemoveComplete},
        {200, 0},
    };
    for (auto [code, eventType] : controls) EXPECT_EQ(control(code, eventType), 0u);
    EXPECT_TRUE(world().records.empty());
    EXPECT_TRUE(world().statusReports.empty());
    EXPECT_TRUE(context()->updateQueue.empty());
    // The stop unregisters the notification, which TearDown checks.
    control(kServiceControlStop);
}

TEST_F(ServiceTest, ArrivalControlIsQueued) {
    serviceMain(0, nullptr);
    struct {
        DeviceInterfaceBroadcast header;
        wchar_t rest[40];
    } arrival{{0, 5, 0, kDeviceInterfaceClass, {L'U'}}, L"SB#VID_7C3B&PID_51A1#SIM0001"};
    EXPECT_EQ(control(kServiceControlDeviceEvent, kDbtDeviceArrival, &arrival), 0u);
    EXPECT_EQ(texts().back(), L"arrival device is Orvo Z48.");
    EXPECT_EQ(context()->updateQueue.size(), 1u);
    control(kServiceControlStop);
}

TEST_F(ServiceTest, CommandLine) {
    struct Case {
        std::vector<const char*> args;
        bool entryExists;
        int exitCode;
        Texts records;
    };
    const std::wstring path = L"GetModuleFileName return: C:\\Svc\\svc.exe";
    // Arguments are matched exactly and case-sensitively: "Install" and any extra argument are
    // refused with -1. When the entry already exists, CreateService fails with 1073.
    const Case cases[] = {
        {{"install"},
         false,
         0,
         {L"service start install.", path, L"CreateService success.", L"service install success."}},
        {{"install"},
         true,
         -1,
         {L"service start install.", path, L"CreateService failed with error code: 1073",
          L"service install failed."}},
        {{"Install"}, false, -1, {L"service start with bad parameters."}},
        {{"install", "x"}, false, -1, {L"service start with bad parameters."}},
        {{"a", "b"}, false, -1, {L"service start with bad parameters."}},
        {{"uninstall"},
         true,
         0,
         {L"service stopped.", L"service delete success.", L"service uninstall success."}},
        {{"uninstall"}, false, -1, {L"Open Z48 windows update service failed.", L"service uninstall failed."}},
        // Outside the SCM the dispatcher returns at once and the service installs itself.
        {{},
         false,
         0,
         {L"auto-install service on boot.", path, L"CreateService success.", L"service install success."}},
    };
    for (const Case& c : cases) {
        world().reset();
        // State 1 is a stopped service, so uninstall may delete it.
        if (c.entryExists) world().services[kServiceName] = fake::Service{L"\"x.exe\"", 0x10, 2, 3, 1};
        // The first expected record is streamed with the failure, to tell the cases apart.
        EXPECT_EQ(runMain(c.args), c.exitCode) << c.records.front();
        EXPECT_EQ(texts(), c.records);
        EXPECT_EQ(world().openHandles(), 0u);
    }
}

TEST_F(ServiceTest, InstallCreatesAnAutoStartServiceWithAQuotedPath) {
    // The space in "Program Files" is why the registered path must come back quoted.
    world().modulePath = L"C:\\Program Files\\Svc\\svc.exe";
    EXPECT_EQ(installService(), 0);
    const fake::Service& entry = world().services.at(kServiceName);
    EXPECT_EQ(entry.binaryPath, L"\"C:\\Program Files\\Svc\\svc.exe\"");
    EXPECT_EQ(entry.serviceType, 0x10u);
    EXPECT_EQ(entry.startType, 2u);
    EXPECT_EQ(entry.errorControl, 3u);
    // A shutdown may wait for a whole download: its 200 s and a margin.
    EXPECT_EQ(entry.preshutdownTimeoutMs, 260000u);
    // A crash: restarted after a minute, twice, then left stopped; counted
    // again after a day.
    ASSERT_EQ(entry.failureActions.size(), 3u);
    // Only the first two of the three actions restart the service.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(entry.failureActions[i].restart) << i;
        EXPECT_EQ(entry.failureActions[i].delayMs, 60000u) << i;
    }
    EXPECT_FALSE(entry.failureActions[2].restart);
    EXPECT_EQ(entry.failureResetSeconds, 86400u);
    EXPECT_NE(entry.description.find(L"Orvo Z48"), std::wstring::npos) << entry.description;
}

// Each setting of the new entry that fails is one warning; the others are
// still made and the install succeeds.
TEST_F(ServiceTest, AnEntrySettingThatCannotBeMadeIsAWarningAndTheInstallSucceeds) {
    struct Case {
        fake::Call call;
        const wchar_t* warning;
    };
    const Case cases[] = {
        {fake::Call::SetPreshutdownTimeout, L"set preshutdown time failed with error code: 5"},
        {fake::Call::SetFailureActions, L"set recovery actions failed with error code: 5"},
        {fake::Call::SetServiceDescription, L"set description failed with error code: 5"},
    };
    // Every case still expects exit code 0 and the same five records, with the warning fourth,
    // between CreateService success and install success.
    for (const Case& c : cases) {
        world().reset();
        world().failOnce(c.call, 5);
        EXPECT_EQ(runMain({"install"}), 0) << c.warning;
        EXPECT_EQ(texts(), (Texts{L"service start install.", L"GetModuleFileName return: C:\\Svc\\svc.exe",
                                  L"CreateService success.", c.warning, L"service install success."}));
        ASSERT_EQ(world().records.size(), 5u);
        EXPECT_EQ(world().records[3].type, code(EventType::Warning)) << c.warning;
        const fake::Service& entry = world().services.at(kServiceName);
        // Each setting is present unless it was the one that failed. For example, failing
        // SetFailureActions leaves failureActions empty, while the timeout and the description are
        // still set.
        EXPECT_EQ(entry.preshutdownTimeoutMs != 0, c.call != fake::Call::SetPreshutdownTimeout) << c.warning;
        EXPECT_EQ(!entry.failureActions.empty(), c.call != fake::Call::SetFailureActions) << c.warning;
        EXPECT_EQ(!entry.description.empty(), c.call != fake::Call::SetServiceDescription) << c.warning;
        EXPECT_EQ(world().openHandles(), 0u);
    }
}

TEST_F(ServiceTest, APreshutdownTimeThatCannotBeSetIsAWarningAndTheInstallSucceeds) {
    // A different code from the table's 5 shows the warning carries the actual error code.
    world().failOnce(fake::Call::SetPreshutdownTimeout, 87);
    EXPECT_EQ(runMain({"install"}), 0);
    EXPECT_EQ(texts(), (Texts{L"service start install.", L"GetModuleFileName return: C:\\Svc\\svc.exe",
                              L"CreateService success.", L"set preshutdown time failed with error code: 87",
                              L"service install success."}));
    EXPECT_EQ(world().records[3].type, code(EventType::Warning));
    EXPECT_EQ(world().services.at(kServiceName).preshutdownTimeoutMs, 0u);
}

TEST_F(ServiceTest, LongModulePathIsRegisteredWhole) {
    // 3 + 300 + 8 = 311 characters, longer than MAX_PATH (260). The registered path must still be
    // whole, while the record of it is cut to 255 characters and followed by a truncation warning.
    std::wstring path = L"C:\\" + std::wstring(300, L'p') + L"\\svc.exe";
    world().modulePath = path;
    EXPECT_EQ(installService(), 0);
    EXPECT_EQ(world().services.at(kServiceName).binaryPath, L"\"" + path + L"\"");
    Texts records = texts();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], (L"GetModuleFileName return: " + path).substr(0, 255));
    EXPECT_EQ(records[1], L"GetModuleFileName may have failed or truncated.");
    EXPECT_EQ(world().records[1].type, code(EventType::Warning));
}

TEST_F(ServiceTest, InstallAndUninstallFailures) {
    struct Case {
        fake::Call call;
        bool install;
        int32_t result;
        Texts records;
    };
    // Install returns 1 when the SCM or the module path fails, and 2 when CreateService fails.
    // Uninstall returns 1, and a failed status query writes no record at all.
    const Case cases[] = {
        {fake::Call::OpenSCManager, true, 1, {L"open service control manager failed."}},
        {fake::Call::GetModuleFileName,
         true,
         1,
         {L"GetModuleFileName return: ", L"GetModuleFileName may have failed or truncated.",
          L"GetModuleFileName failed."}},
        {fake::Call::CreateService,
         true,
         2,
         {L"GetModuleFileName return: C:\\Svc\\svc.exe", L"CreateService failed with error code: 5"}},
        {fake::Call::OpenSCManager, false, 1, {L"open service control manager failed."}},
        {fake::Call::OpenService, false, 1, {L"Open Z48 windows update service failed."}},
        {fake::Call::QueryServiceStatus, false, 1, {}},
        {fake::Call::DeleteService, false, 1, {L"service stopped.", L"service delete failed."}},
    };
    for (const Case& c : cases) {
        world().reset();
        // The uninstall cases need an existing, stopped entry (state 1).
        if (!c.install) world().services[kServiceName] = fake::Service{L"x", 0x10, 2, 3, 1};
        world().failOnce(c.call);
        EXPECT_EQ(c.install ? installService() : uninstallService(), c.result);
        EXPECT_EQ(texts(), c.records);
        EXPECT_EQ(world().openHandles(), 0u);
    }
    // A running service is never removed.
    world().reset();
    // Unlike the state-1 entry above, a running entry is kept, and only the final failure is
    // recorded.
    world().services[kServiceName] = fake::Service{L"x", 0x10, 2, 3, kServiceRunning};
    EXPECT_EQ(runMain({"uninstall"}), -1);
    EXPECT_EQ(texts(), Texts{L"service uninstall failed."});
    EXPECT_EQ(world().services.count(kServiceName), 1u);
}

TEST_F(ServiceTest, UnderTheScmTheServiceRunsThenAutoInstallFails) {
    // Under the SCM the dispatcher runs the service, and the stop is sent while it dispatches.
    // After it returns, the auto-install still runs and fails with 1073 because the entry exists,
    // so the exit code is -1.
    world().startedByScm = true;
    world().services[kServiceName] = fake::Service{L"x", 0x10, 2, 3, kServiceRunning};
    world().whileDispatching = [] { control(kServiceControlStop); };
    EXPECT_EQ(runMain({}), -1);
    Texts records = texts();
    EXPECT_EQ(records, (Texts{L"register service control handler success.", L"in registerStart",
                              L"initialize service success.", L"control code: SERVICE_CONTROL_STOP.",
                              L"enter onStop function.", L"unregister device notification.",
                              L"service control stop success.", L"auto-install service on boot.",
                              L"GetModuleFileName return: C:\\Svc\\svc.exe",
                              L"CreateService failed with error code: 1073", L"service install failed."}));
    // One running sequence on the service source across all of them.
    for (std::size_t i = 1; i < world().records.size(); ++i) {
        // Each record's event id is one more than the one before, across the service run and the
        // install alike, so they share one counter.
        EXPECT_EQ(world().records[i].eventId, world().records[i - 1].eventId + 1);
    }
}

}  // namespace
