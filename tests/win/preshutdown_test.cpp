// The service's preshutdown time through the SCM: set by install, read back by
// a shutdown's wait, in milliseconds both ways.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/owners.h"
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

}  // namespace
