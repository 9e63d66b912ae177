// The service refuses to install, and to start the DFU tool, while a broad
// group may change its folder, its executable or the tool.
#include "engine/folder_rule.h"
#include "listing_fixture.h"
#include "service/command_line.h"
#include "service/install.h"
#include "service/service_codes.h"

namespace {

using platform::AccessEntry;
using platform::Dacl;

constexpr uint32_t kReadAndExecute = 0x1200A9;

TEST(FolderRule, WhichEntriesLetABroadGroupChangeTheObject) {
    struct Case {
        AccessEntry entry;
        const wchar_t* group;  // null: nobody broad may change it
    };
    const Case cases[] = {
        // Each write-type right on its own, for each broad group.
        {{true, false, 0x2, L"S-1-1-0"}, L"Everyone"},
        {{true, false, 0x4, L"S-1-5-11"}, L"Authenticated Users"},
        {{true, false, 0x40, L"S-1-5-32-545"}, L"Users"},
        {{true, false, 0x10000, L"S-1-5-4"}, L"INTERACTIVE"},
        {{true, false, 0x40000, L"S-1-5-32-546"}, L"Guests"},
        {{true, false, 0x80000, L"S-1-1-0"}, L"Everyone"},
        {{true, false, 0x10000000, L"S-1-5-11"}, L"Authenticated Users"},
        {{true, false, 0x40000000, L"S-1-5-32-545"}, L"Users"},
        // "Modify" as a folder under C:\ inherits it, and what Wine reports for mode 777.
        {{true, false, 0x1301BF, L"S-1-5-11"}, L"Authenticated Users"},
        {{true, false, 0x1301FF, L"S-1-1-0"}, L"Everyone"},
        // Read and execute (Wine's mode 755), read attributes, synchronize: no write.
        {{true, false, kReadAndExecute, L"S-1-1-0"}, nullptr},
        {{true, false, 0x80 | 0x100000 | 0x20000 | 0x8 | 0x1, L"S-1-5-32-545"}, nullptr},
        // Only for children, a denial, or a group that is not broad: does not count.
        {{true, true, 0x1F01FF, L"S-1-1-0"}, nullptr},
        {{false, false, 0x1F01FF, L"S-1-1-0"}, nullptr},
        {{true, false, 0x1F01FF, L"S-1-5-32-544"}, nullptr},
        {{true, false, 0x1F01FF, L"S-1-5-18"}, nullptr},
        {{true, false, 0x1F01FF, L"S-1-5-21-1-2-3-1001"}, nullptr},
        {{true, false, 0x1F01FF, L"S-1-1-00"}, nullptr},
    };
    for (const Case& c : cases) {
        Dacl dacl;
        dacl.entries = {{true, false, 0x1F01FF, L"S-1-5-32-544"}, c.entry};
        const wchar_t* group = broadGroupThatMayChange(dacl);
        EXPECT_EQ(std::wstring(group ? group : L"-"), std::wstring(c.group ? c.group : L"-"))
            << std::hex << c.entry.mask << " " << testing::PrintToString(c.entry.sid);
    }
    EXPECT_EQ(broadGroupThatMayChange(Dacl{}), nullptr);
    EXPECT_EQ(std::wstring(broadGroupThatMayChange(Dacl{false, {}})), L"Everyone");  // a NULL DACL
}

class FolderRuleTest : public ListingTest {
protected:
    static std::wstring refused(const wchar_t* group, const std::wstring& path) {
        return L"refused: " + std::wstring(group) + L" may change " + path;
    }
    // The folder and the executable as a default install leaves them.
    static void adminsOnly() {
        world().setWritableBy(L"C:\\Svc", nullptr);
        world().setWritableBy(L"C:\\Svc\\svc.exe", nullptr);
        world().setWritableBy(L"C:\\Svc\\dfu-util.exe", nullptr);
    }
};

TEST_F(FolderRuleTest, InstallRefusesAFolderABroadGroupMayChange) {
    struct Case {
        std::wstring path;
        const wchar_t* sid;
        const wchar_t* group;
    };
    const Case cases[] = {
        {L"C:\\Svc", L"S-1-5-11", L"Authenticated Users"},
        {L"C:\\Svc\\svc.exe", L"S-1-5-32-545", L"Users"},
        {L"C:\\Svc\\dfu-util.exe", L"S-1-1-0", L"Everyone"},
    };
    for (const Case& c : cases) {
        world().reset();
        adminsOnly();
        world().setWritableBy(c.path, c.sid);
        const char* args[] = {"svc.exe", "install"};
        EXPECT_EQ(serviceProcessMain(2, const_cast<char**>(args)), -1) << c.path;
        EXPECT_EQ(texts(), (Texts{L"service start install.", L"GetModuleFileName return: C:\\Svc\\svc.exe",
                                  refused(c.group, c.path), L"service install failed."}));
        EXPECT_EQ(world().records[2].type, code(EventType::Error));
        EXPECT_TRUE(world().services.empty());
        EXPECT_TRUE(world().eventSourceKeys.empty());
    }
}

TEST_F(FolderRuleTest, InstallAcceptsAnAdministratorsOnlyFolderAndAMissingTool) {
    adminsOnly();
    world().dacls.erase(L"C:\\Svc\\dfu-util.exe");  // reads as missing
    EXPECT_EQ(installService(), 0);
    EXPECT_EQ(world().services.count(kServiceName), 1u);
    EXPECT_EQ(texts(), (Texts{L"GetModuleFileName return: C:\\Svc\\svc.exe", L"CreateService success."}));
}

TEST_F(FolderRuleTest, PermissionsThatCannotBeReadAreRefused) {
    struct Case {
        int skip;  // reads that succeed first: the folder's, the executable's
        uint32_t error;
        const wchar_t* refused;  // null: installed
    };
    const Case cases[] = {
        {1, 5, L"refused: error code 5 reading the permissions of C:\\Svc\\svc.exe"},
        {2, 5, L"refused: error code 5 reading the permissions of C:\\Svc\\dfu-util.exe"},
        // The folder and the executable exist while it runs: "missing" means the
        // check could not see them.
        {0, 3, L"refused: error code 3 reading the permissions of C:\\Svc"},
        {1, 2, L"refused: error code 2 reading the permissions of C:\\Svc\\svc.exe"},
        // A missing tool is skipped: its start fails later as usual.
        {2, 2, nullptr},
        {2, 3, nullptr},
    };
    for (const Case& c : cases) {
        world().reset();
        world().failOnce(fake::Call::ReadDacl, c.error, c.skip);
        EXPECT_EQ(installService(), c.refused ? 3 : 0) << c.skip << " " << c.error;
        if (c.refused) {
            EXPECT_EQ(texts().back(), c.refused);
        }
        EXPECT_EQ(world().services.size(), c.refused ? 0u : 1u);
    }
}

TEST_F(FolderRuleTest, ARunRefusesToStartTheToolAndEndsAsIfItCouldNotStart) {
    adminsOnly();
    world().setWritableBy(L"C:\\Svc", L"S-1-5-4");
    toolPrints({"Found DFU: [7c3b:51a1] DFU, fwversion=1.0, cfg=4, serial=A\n"});
    device.curDev.mode = Dfu;
    std::wstring command = L"\"C:\\Svc\\dfu-util.exe\" -l";
    platform::UniqueHandle readEnd, writeEnd;
    ASSERT_TRUE(platform::createPipe(readEnd, writeEnd));
    EXPECT_EQ(device.doCmd(command, writeEnd.get(), 200000), -1);
    EXPECT_EQ(texts(), (Texts{L"doCmd updev.mode 1 cmdline is \"C:\\Svc\\dfu-util.exe\" -l, sleep 200000",
                              refused(L"INTERACTIVE", L"C:\\Svc")}));
    EXPECT_EQ(world().records[1].source, L"Z48UpgradeProcess");
    EXPECT_EQ(world().records[1].type, code(EventType::Error));
    EXPECT_TRUE(world().commands.empty());
    EXPECT_TRUE(world().pauses.empty());
}

TEST_F(FolderRuleTest, TheListingPassEndsWithoutADeviceWhenTheToolIsRefused) {
    adminsOnly();
    world().setWritableBy(L"C:\\Svc\\dfu-util.exe", L"S-1-5-32-546");
    EXPECT_EQ(device.initDfuDevList(), Unavailable);
    EXPECT_EQ(texts().back(), refused(L"Guests", L"C:\\Svc\\dfu-util.exe"));
    EXPECT_TRUE(world().commands.empty());
}

TEST_F(FolderRuleTest, ADriveRootIsCheckedAsTheRootItself) {
    world().modulePath = L"C:\\svc.exe";
    world().setWritableBy(L"C:\\", L"S-1-5-11");
    EXPECT_EQ(installService(), 3);
    EXPECT_EQ(texts().back(), refused(L"Authenticated Users", L"C:\\"));
}

}  // namespace
