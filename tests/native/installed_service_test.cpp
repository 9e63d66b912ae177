// The installed service read before an upgrade or an uninstall, carried to
// the rollback as a custom action's data, and given back by the rollback to
// the entry Windows Installer made again from the old version's tables (its
// path as that made it, none of the settings made outside them, stopped).
#include "setup/installed_service.h"
#include "names/entry_settings.h"
#include "names/service_codes.h"
#include "test_support.h"

namespace {

using fake::Call;

const std::wstring kQuoted = L"\"C:\\Program Files\\Orvo\\Z48 Update\\svc.exe\"";
const std::wstring kUnquoted = L"C:\\Program Files\\Orvo\\Z48 Update\\svc.exe";

class InstalledServiceTest : public FakeWorldTest {
protected:
    fake::Service& entry() { return world().services.at(kServiceName); }
    // The entry as the rollback of the old version's removal makes it again.
    void entryFromTheTables() {
        world().services[kServiceName] = fake::Service{kUnquoted, 0x10, 2, 3, kServiceStopped};
    }
    void expectSettingsApplied(bool applied) {
        EXPECT_EQ(entry().preshutdownTimeoutMs, applied ? kPreshutdownTimeoutMs : 0u);
        EXPECT_EQ(entry().failureActions.size(), applied ? recoveryActions().size() : 0u);
        EXPECT_EQ(entry().description, applied ? kServiceDescription : L"");
    }
};

TEST_F(InstalledServiceTest, ReadAsTheEntryHasIt) {
    struct Case {
        uint32_t state;
        bool running;
    };
    // One on its way up or down counts as running: that is what it was meant to be.
    const Case cases[] = {{kServiceRunning, true}, {kServiceStopped, false}, {kServiceStopPending, true}};
    for (const Case& c : cases) {
        world().reset();
        world().services[kServiceName] = fake::Service{kQuoted, 0x10, 2, 3, c.state};
        InstalledService service;
        bool found = false;
        const wchar_t* call = nullptr;
        EXPECT_EQ(readInstalledService(kServiceName, service, found, call), 0u);
        EXPECT_TRUE(found);
        EXPECT_EQ(service.running, c.running) << c.state;
        EXPECT_EQ(service.binaryPath, kQuoted);
    }
    world().reset();
    InstalledService service;
    bool found = true;
    const wchar_t* call = nullptr;
    EXPECT_EQ(readInstalledService(kServiceName, service, found, call), 0u);
    EXPECT_FALSE(found) << "nothing installed";
}

TEST_F(InstalledServiceTest, AReadThatFailsNamesItsCall) {
    struct Case {
        Call call;
        const wchar_t* name;
    };
    const Case cases[] = {{Call::OpenSCManager, L"OpenSCManagerW"},
                          {Call::OpenService, L"OpenServiceW"},
                          {Call::QueryServiceConfig, L"QueryServiceConfigW"},
                          {Call::QueryServiceStatus, L"QueryServiceStatus"}};
    for (const Case& c : cases) {
        world().reset();
        world().services[kServiceName] = fake::Service{kQuoted, 0x10, 2, 3, kServiceRunning};
        world().failOnce(c.call, 5);
        InstalledService service;
        bool found = false;
        const wchar_t* call = nullptr;
        EXPECT_EQ(readInstalledService(kServiceName, service, found, call), 5u);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(std::wstring(call), c.name);
        EXPECT_FALSE(found);
        EXPECT_EQ(world().openHandles(), 0u);
    }
}

TEST_F(InstalledServiceTest, CarriedAsActionDataWhole) {
    const InstalledService services[] = {{true, kQuoted}, {false, kQuoted}, {true, kUnquoted + L" -x \"y\""}};
    for (const InstalledService& service : services) {
        InstalledService read;
        ASSERT_TRUE(fromActionData(toActionData(service), read)) << toActionData(service);
        EXPECT_EQ(read.running, service.running);
        EXPECT_EQ(read.binaryPath, service.binaryPath);
    }
    EXPECT_EQ(toActionData({true, kQuoted}), L"running " + kQuoted);
    for (const wchar_t* data : {L"", L"running", L"running ",
                                L"paused "
                                L"C:\\svc.exe",
                                L"Running C:\\svc.exe"}) {
        InstalledService read;
        EXPECT_FALSE(fromActionData(data, read)) << data;
    }
}

TEST_F(InstalledServiceTest, TheRollbackGivesTheEntryBackItsPathSettingsAndState) {
    for (bool running : {true, false}) {
        world().reset();
        entryFromTheTables();
        ServiceRestore restore = restoreInstalledService(kServiceName, {running, kQuoted});
        EXPECT_TRUE(restore.entryFound);
        EXPECT_EQ(restore.call, nullptr);
        EXPECT_TRUE(restore.settings.empty());
        EXPECT_EQ(entry().binaryPath, kQuoted);
        expectSettingsApplied(true);
        EXPECT_EQ(entry().starts, running ? 1 : 0);
        EXPECT_EQ(world().openHandles(), 0u);
    }
    // Running already (Windows Installer restarted it): left running.
    world().reset();
    entryFromTheTables();
    entry().currentState = kServiceRunning;
    EXPECT_EQ(restoreInstalledService(kServiceName, {true, kQuoted}).call, nullptr);
    // No entry came back (the old version was not reinstalled): nothing to give back.
    world().reset();
    ServiceRestore restore = restoreInstalledService(kServiceName, {true, kQuoted});
    EXPECT_FALSE(restore.entryFound);
    EXPECT_TRUE(world().services.empty());
}

TEST_F(InstalledServiceTest, EachStepOfTheRollbackThatFails) {
    struct Case {
        Call call;
        const wchar_t* failedCall;  // null: a setting, which is reported and passed over
        bool pathSet, settingsApplied, started;
    };
    const Case cases[] = {
        {Call::OpenSCManager, L"OpenSCManagerW", false, false, false},
        {Call::OpenService, L"OpenServiceW", false, false, false},
        // An entry with another program's path is never started.
        {Call::SetServiceBinaryPath, L"ChangeServiceConfigW", false, false, false},
        {Call::SetFailureActions, nullptr, true, false, true},
        {Call::StartService, L"StartServiceW", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.call));
        world().reset();
        entryFromTheTables();
        world().failOnce(c.call, 5);
        ServiceRestore restore = restoreInstalledService(kServiceName, {true, kQuoted});
        if (c.failedCall != nullptr) {
            ASSERT_NE(restore.call, nullptr);
            EXPECT_EQ(std::wstring(restore.call), c.failedCall);
            EXPECT_EQ(restore.error, 5u);
        } else {
            EXPECT_EQ(restore.call, nullptr);
            ASSERT_EQ(restore.settings.size(), 1u);
            EXPECT_EQ(std::wstring(restore.settings[0].setting), L"recovery actions");
        }
        EXPECT_EQ(entry().binaryPath, c.pathSet ? kQuoted : kUnquoted);
        EXPECT_EQ(entry().preshutdownTimeoutMs != 0, c.pathSet);
        EXPECT_EQ(!entry().failureActions.empty(), c.settingsApplied);
        EXPECT_EQ(entry().starts, c.started ? 1 : 0);
        EXPECT_EQ(world().openHandles(), 0u);
    }
}

}  // namespace
