// The device interfaces present at start, as the system lists them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "arrival/service_context.h"
#include "platform/platform.h"
#include "present_device.h"
#include "system_skips.h"
#include "transcripts.h"

namespace {

// On Windows these steps would leave a device of the family registered on the
// lab's PC, and still not present: there the plug-and-play manager says what
// is present (a software device stands in for one).
const char kWineDeviceList[] =
    "a device is made present here through setupapi and its Linked value, which only Wine's device list reads";

std::vector<std::wstring> listed() {
    std::vector<std::wstring> paths;
    EXPECT_EQ(platform::listPresentInterfaces(kDeviceInterfaceClass, paths), 0u);
    return paths;
}

bool has(const std::vector<std::wstring>& paths, const std::wstring& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

TEST(PresentInterfaces, ALinkedInterfaceIsListedInLowerCaseAndAnUnlinkedOneIsNot) {
    WINTEST_WINE_ONLY(kWineDeviceList);
    const std::wstring path = listedName(L"51a0", L"present1");
    const std::wstring instance = sim::deviceInstanceId(L"51a0", L"PRESENT1");
    ASSERT_EQ(sim::setInterfacePresent(instance, true), 0u);
    EXPECT_TRUE(has(listed(), path));
    ASSERT_EQ(sim::setInterfacePresent(instance, false), 0u);
    EXPECT_FALSE(has(listed(), path));
}

TEST(PresentInterfaces, AnotherClassListsNothingOfOurs) {
    WINTEST_WINE_ONLY(kWineDeviceList);
    ASSERT_EQ(sim::setInterfacePresent(sim::deviceInstanceId(L"51a0", L"PRESENT2"), true), 0u);
    Guid other = kDeviceInterfaceClass;
    other.data4[7] ^= 0xFF;
    std::vector<std::wstring> paths;
    EXPECT_EQ(platform::listPresentInterfaces(other, paths), 0u);
    EXPECT_TRUE(paths.empty());
    sim::setInterfacePresent(sim::deviceInstanceId(L"51a0", L"PRESENT2"), false);
}

}  // namespace
