// The service entry's settings through the SCM, as install and the MSI make
// them: the preshutdown time (set, and read back by a shutdown's wait, in
// milliseconds both ways), the description, and the recovery actions with
// the structure the system is given, read from the entry's registry key where
// the system keeps it there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <windows.h>

#include <string>
#include <vector>

#include "names/entry_settings.h"
#include "platform/platform.h"
#include "platform/win32/owners.h"
#include "system_skips.h"
#include "win_test_support.h"

namespace {

using platform::win32::UniqueScHandle;

// A service entry of this test alone (the session is shared), deleted at the end.
class ProbeService {
public:
    ProbeService() : name_(L"Z48PreshutdownProbe" + std::to_wstring(GetCurrentProcessId())) {
        scm_.reset(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        if (!scm_) return;
        service_.reset(CreateServiceW(scm_.get(), name_.c_str(), name_.c_str(), SERVICE_ALL_ACCESS,
                                      SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                      L"C:\\windows\\system32\\probe.exe", nullptr, nullptr, nullptr, nullptr,
                                      nullptr));
    }
    ~ProbeService() {
        if (service_) DeleteService(service_.get());
    }
    SC_HANDLE get() const { return service_.get(); }
    std::wstring key() const { return L"SYSTEM\\CurrentControlSet\\Services\\" + name_; }
    const std::wstring& name() const { return name_; }

private:
    std::wstring name_;
    UniqueScHandle scm_;
    UniqueScHandle service_;
};

DWORD readBack(SC_HANDLE service) {
    SERVICE_PRESHUTDOWN_INFO info{};
    DWORD needed = 0;
    EXPECT_TRUE(QueryServiceConfig2W(service, SERVICE_CONFIG_PRESHUTDOWN_INFO, reinterpret_cast<BYTE*>(&info),
                                     sizeof info, &needed))
        << GetLastError();
    return info.dwPreshutdownTimeout;
}

TEST(PreshutdownTime, SetAndReadInMilliseconds) {
    ProbeService probe;
    ASSERT_NE(probe.get(), nullptr) << "could not create a service entry: " << GetLastError();
    if (wintest::underWine()) {
        EXPECT_EQ(readBack(probe.get()), 180000u) << "a new entry's time";
    }

    // Set by somebody else, read through the product's call.
    SERVICE_PRESHUTDOWN_INFO info{123456};
    ASSERT_TRUE(ChangeServiceConfig2W(probe.get(), SERVICE_CONFIG_PRESHUTDOWN_INFO, &info)) << GetLastError();
    EXPECT_EQ(platform::preshutdownTimeoutMs(probe.name().c_str(), 1), 123456u);

    // Set through the product's call, read by somebody else.
    EXPECT_EQ(platform::setPreshutdownTimeout(probe.get(), 260000), 0u);
    EXPECT_EQ(readBack(probe.get()), 260000u);

    // An entry that does not exist gives the fallback.
    EXPECT_EQ(platform::preshutdownTimeoutMs(L"Z48NoSuchService", 4321), 4321u);
}

// The entry's program as a rollback gives it back (stored as given, quotes
// and all), and the stop and start asked for through the seam, answered as the
// system answers an entry that does not run and a program that is missing.
TEST(ServiceProgram, SetAsGivenStartedAndStopped) {
    ProbeService probe;
    ASSERT_NE(probe.get(), nullptr) << "could not create a service entry: " << GetLastError();
    const std::wstring quoted = L"\"C:\\Program Files\\Z48 Probe\\probe.exe\"";
    ASSERT_EQ(platform::setServiceBinaryPath(probe.get(), quoted), 0u);
    std::wstring stored;
    ASSERT_EQ(platform::queryServiceBinaryPath(probe.get(), stored), 0u);
    EXPECT_EQ(stored, quoted);
    EXPECT_EQ(platform::sendStopControl(probe.get()), static_cast<uint32_t>(ERROR_SERVICE_NOT_ACTIVE));
    EXPECT_NE(platform::startService(probe.get()), 0u) << "a missing program never starts";
    ServiceStatus status{};
    ASSERT_EQ(platform::queryServiceStatus(probe.get(), status), 0u);
    EXPECT_EQ(status.currentState, static_cast<uint32_t>(SERVICE_STOPPED));
}

// The description set through the product's call reads back through the SCM
// and stands in the entry's key, as the services console reads it.
TEST(ServiceDescription, SetAndReadBack) {
    ProbeService probe;
    ASSERT_NE(probe.get(), nullptr) << "could not create a service entry: " << GetLastError();
    ASSERT_EQ(platform::setServiceDescription(probe.get(), kServiceDescription), 0u);

    DWORD needed = 0;
    QueryServiceConfig2W(probe.get(), SERVICE_CONFIG_DESCRIPTION, nullptr, 0, &needed);
    ASSERT_GT(needed, 0u) << GetLastError();
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(QueryServiceConfig2W(probe.get(), SERVICE_CONFIG_DESCRIPTION, buffer.data(), needed, &needed))
        << GetLastError();
    const auto* info = reinterpret_cast<const SERVICE_DESCRIPTIONW*>(buffer.data());
    ASSERT_NE(info->lpDescription, nullptr);
    EXPECT_EQ(std::wstring(info->lpDescription), kServiceDescription);

    wchar_t stored[1024] = {};
    DWORD size = sizeof stored;
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, probe.key().c_str(), L"Description", RRF_RT_REG_SZ, nullptr,
                           stored, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(stored), kServiceDescription);
}

// What install gives the entry: reset after a day, restart after a minute
// twice, then nothing.
const DWORD kResetSeconds = 86400;
const DWORD kActions[][2] = {{SC_ACTION_RESTART, 60000}, {SC_ACTION_RESTART, 60000}, {SC_ACTION_NONE, 0}};

// The recovery actions: the system takes them (Wine 8.0 too), and where it
// keeps them in the entry's key (Windows: the value FailureActions, a
// SERVICE_FAILURE_ACTIONS with 32-bit fields and its actions after it) they
// are the ones install gives: reset after a day, restart after a minute
// twice, then nothing. Reading them back through QueryServiceConfig2W is
// refused by Wine 8.0 (124), so there the key is the proof.
TEST(RecoveryActions, TakenAndStoredAsGiven) {
    ProbeService probe;
    ASSERT_NE(probe.get(), nullptr) << "could not create a service entry: " << GetLastError();
    ASSERT_EQ(platform::setFailureActions(probe.get(), kRecoveryResetSeconds, recoveryActions()), 0u);

    std::vector<BYTE> stored(256);
    DWORD size = static_cast<DWORD>(stored.size());
    LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, probe.key().c_str(), L"FailureActions", RRF_RT_REG_BINARY,
                                  nullptr, stored.data(), &size);
    if (status == ERROR_FILE_NOT_FOUND && wintest::underWine()) {
        std::printf("note: Wine keeps no FailureActions value in the entry's key\n");
        return;
    }
    ASSERT_EQ(status, ERROR_SUCCESS);
    // Reset period, reboot message, command, count, actions: 32-bit each, then
    // a type and a delay per action.
    ASSERT_GE(size, 20u + 3 * 8u) << "stored: " << size << " bytes";
    auto field = [&](std::size_t index) {
        DWORD value = 0;
        std::memcpy(&value, stored.data() + index * 4, 4);
        return value;
    };
    EXPECT_EQ(field(0), kResetSeconds);
    ASSERT_EQ(field(3), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(field(5 + 2 * i), kActions[i][0]) << "action " << i;
        EXPECT_EQ(field(6 + 2 * i), kActions[i][1]) << "action " << i;
    }
}

// Read back as the services console reads them.
TEST(RecoveryActions, ReadBackThroughTheScm) {
    WINTEST_WINDOWS_ONLY(
        "Wine 8.0 keeps no recovery actions and answers 124 for SERVICE_CONFIG_FAILURE_ACTIONS");
    ProbeService probe;
    ASSERT_NE(probe.get(), nullptr) << "could not create a service entry: " << GetLastError();
    ASSERT_EQ(platform::setFailureActions(probe.get(), kRecoveryResetSeconds, recoveryActions()), 0u);

    DWORD needed = 0;
    QueryServiceConfig2W(probe.get(), SERVICE_CONFIG_FAILURE_ACTIONS, nullptr, 0, &needed);
    ASSERT_GT(needed, 0u) << GetLastError();
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(
        QueryServiceConfig2W(probe.get(), SERVICE_CONFIG_FAILURE_ACTIONS, buffer.data(), needed, &needed))
        << GetLastError();
    const auto* info = reinterpret_cast<const SERVICE_FAILURE_ACTIONSW*>(buffer.data());
    EXPECT_EQ(info->dwResetPeriod, kResetSeconds);
    ASSERT_EQ(info->cActions, 3u);
    ASSERT_NE(info->lpsaActions, nullptr);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(static_cast<DWORD>(info->lpsaActions[i].Type), kActions[i][0]) << "action " << i;
        EXPECT_EQ(info->lpsaActions[i].Delay, kActions[i][1]) << "action " << i;
    }
}

}  // namespace
