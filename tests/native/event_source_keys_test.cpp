// install registers both event sources under the Application log and
// uninstall removes them; a registration that fails is recorded and the
// install still succeeds.
#include "names/service_codes.h"
#include "service/command_line.h"
#include "service/install.h"
#include "test_support.h"

namespace {

// The two sources the install registers, named as the event log names them.
const std::wstring kEngineSource = L"Z48UpgradeProcess";
const std::wstring kServiceSource = L"OrvoZ48WindowsUpdateService";

class EventSourceKeysTest : public FakeWorldTest {
protected:
    // Calls the service's entry point as if started with one command word, such as svc.exe
    // install; constness is cast away only to match the main-style signature.
    static int runMain(const char* command) {
        const char* args[] = {"svc.exe", command};
        return serviceProcessMain(2, const_cast<char**>(args));
    }
    // The records of a clean install in order. The path line carries what GetModuleFileName
    // returned, so a test can insert an expected warning at its place.
    static Texts installRecords(const std::wstring& path) {
        return {L"service start install.", L"GetModuleFileName return: " + path, L"CreateService success.",
                L"service install success."};
    }
};

// Each source's key names the executable's path as the message file, without quotes even though
// the path holds blanks, and carries a supported-types value of 7.
TEST_F(EventSourceKeysTest, InstallRegistersBothSourcesWithTheUnquotedExecutablePath) {
    const std::wstring path = L"C:\\Program Files\\Orvo\\Z48 Update\\svc.exe";
    world().modulePath = path;
    EXPECT_EQ(runMain("install"), 0);
    ASSERT_EQ(world().eventSourceKeys.size(), 2u);
    for (const std::wstring& source : {kEngineSource, kServiceSource}) {
        const fake::EventSourceKey& key = world().eventSourceKeys.at(source);
        EXPECT_EQ(key.messageFile, path) << source;
        EXPECT_EQ(key.typesSupported, 7u) << source;
    }
    // Nothing new among the install's records when all went well.
    EXPECT_EQ(texts(), installRecords(path));
}

TEST_F(EventSourceKeysTest, AFailedRegistrationIsAWarningAndTheInstallGoesOn) {
    struct Case {
        int skip;  // registrations that succeed before the failing one
        std::wstring failed, registered;
    };
    // Skip 0 fails the engine's registration and skip 1 the service's, so the engine's is written
    // first. Either way the service entry stays and the other source is registered.
    for (const Case& c : {Case{0, kEngineSource, kServiceSource}, Case{1, kServiceSource, kEngineSource}}) {
        world().reset();
        world().failOnce(fake::Call::WriteEventSourceKey, 5, c.skip);
        EXPECT_EQ(runMain("install"), 0) << c.failed;
        EXPECT_EQ(world().services.count(kServiceName), 1u);
        EXPECT_EQ(world().eventSourceKeys.count(c.failed), 0u);
        EXPECT_EQ(world().eventSourceKeys.count(c.registered), 1u);
        Texts expected = installRecords(L"C:\\Svc\\svc.exe");
        // The warning from the service source lands at index 3, just before the final success
        // record.
        expected.insert(expected.begin() + 3,
                        L"register event source " + c.failed + L" failed with error code: 5");
        EXPECT_EQ(texts(), expected);
        EXPECT_EQ(world().records[3].type, code(EventType::Warning));
        EXPECT_EQ(world().records[3].source, kServiceSource);
    }
}

// CreateService failing makes install return -1 before any source is registered.
TEST_F(EventSourceKeysTest, AFailedInstallRegistersNothing) {
    world().failOnce(fake::Call::CreateService);
    EXPECT_EQ(runMain("install"), -1);
    EXPECT_TRUE(world().eventSourceKeys.empty());
}

TEST_F(EventSourceKeysTest, UninstallRemovesBothSourcesOnceTheEntryIsDeleted) {
    EXPECT_EQ(runMain("install"), 0);
    world().records.clear();
    EXPECT_EQ(runMain("uninstall"), 0);
    EXPECT_TRUE(world().eventSourceKeys.empty());
    EXPECT_EQ(texts(), (Texts{L"service stopped.", L"service delete success.", L"service uninstall success."}));
}

// Sources are removed only after the entry is deleted. A running service makes uninstall return
// -1, and so does a failed DeleteService; both times both keys remain.
TEST_F(EventSourceKeysTest, SourcesStayWhileTheEntryStays) {
    EXPECT_EQ(runMain("install"), 0);
    world().services.at(kServiceName).currentState = kServiceRunning;
    EXPECT_EQ(runMain("uninstall"), -1);
    world().services.at(kServiceName).currentState = kServiceStopped;
    world().failOnce(fake::Call::DeleteService);
    EXPECT_EQ(runMain("uninstall"), -1);
    EXPECT_EQ(world().eventSourceKeys.size(), 2u);
}

TEST_F(EventSourceKeysTest, AFailedRemovalIsAWarningAndTheUninstallSucceeds) {
    EXPECT_EQ(runMain("install"), 0);
    world().records.clear();
    // The first removal, the engine's, fails: its key stays while the service's is still removed.
    // The warning falls between delete success and uninstall success, and uninstall still returns
    // 0.
    world().failOnce(fake::Call::DeleteEventSourceKey, 5);
    EXPECT_EQ(runMain("uninstall"), 0);
    EXPECT_EQ(texts(), (Texts{L"service stopped.", L"service delete success.",
                              L"remove event source Z48UpgradeProcess failed with error code: 5",
                              L"service uninstall success."}));
    EXPECT_EQ(world().records[2].type, code(EventType::Warning));
    EXPECT_EQ(world().eventSourceKeys.count(kEngineSource), 1u);
    EXPECT_EQ(world().eventSourceKeys.count(kServiceSource), 0u);
}

}  // namespace
