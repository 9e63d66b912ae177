// The service's entry on Windows as install, an MSI and a failed upgrade leave
// it, read back as the services console reads it: the path quoted, the
// recovery actions, the description and the preshutdown time. Windows only:
// Wine keeps no recovery actions, runs no MsiConfigureServices and rolls no
// transaction back; the end-to-end scripts show what it does instead.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "installed_product.h"
#include "names/registry_keys.h"
#include "system_names.h"
#include "system_skips.h"
#include "win_test_support.h"
#include "windows_checks.h"

namespace {

using e2etest::InstalledProduct;
using e2etest::lower;
using e2etest::registryNumber;
using e2etest::registryText;

// The service's executable copied from the kit into a folder of its own below
// Program Files, which only administrators may change. On leaving, the
// entry is uninstalled if it is there, and the folder removed.
class ProgramFilesCopy {
public:
    explicit ProgramFilesCopy(const std::wstring& name) {
        wchar_t programFiles[MAX_PATH];
        DWORD length = GetEnvironmentVariableW(L"ProgramFiles", programFiles, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) {
            problem_ = "no ProgramFiles folder";
            return;
        }
        folder_ =
            std::wstring(programFiles, length) + L"\\" + name + std::to_wstring(GetCurrentProcessId()) + L"\\";
        exe_ = folder_ + kServiceName + L".exe";
        if (!CreateDirectoryW(folder_.c_str(), nullptr) ||
            !wintest::copyHelper(std::wstring(kServiceName) + L".exe", exe_))
            problem_ = "cannot copy the service into " + wintest::toUtf8(folder_) + ": error " +
                       std::to_string(GetLastError());
    }
    ~ProgramFilesCopy() {
        if (folder_.empty()) return;
        if (e2etest::serviceEntryError() == 0)
            wintest::runCaptured(L"\"" + exe_ + L"\" uninstall", nullptr, 60000);
        wintest::removeTree(folder_.substr(0, folder_.size() - 1));
    }
    ProgramFilesCopy(const ProgramFilesCopy&) = delete;
    ProgramFilesCopy& operator=(const ProgramFilesCopy&) = delete;

    const std::string& problem() const { return problem_; }
    const std::wstring& folder() const { return folder_; }
    const std::wstring& exe() const { return exe_; }

private:
    std::string problem_;
    std::wstring folder_, exe_;
};

// A drive letter for a folder, as `subst` makes one: it exists only in this
// logon session, never in the one the service starts in at boot. Removed on
// leaving.
class SubstDrive {
public:
    explicit SubstDrive(const std::wstring& folder) : target_(folder) {
        if (!target_.empty() && target_.back() == L'\\') target_.pop_back();
        const DWORD used = GetLogicalDrives();
        for (wchar_t letter = L'Z'; letter > L'D'; --letter) {
            if (used & (1u << (letter - L'A'))) continue;
            const std::wstring drive = std::wstring(1, letter) + L":";
            if (DefineDosDeviceW(0, drive.c_str(), target_.c_str())) {
                drive_ = drive;
                return;
            }
        }
        problem_ = "no drive letter could be made for " + wintest::toUtf8(target_) + ": error " +
                   std::to_string(GetLastError());
    }
    ~SubstDrive() {
        if (!drive_.empty())
            DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, drive_.c_str(),
                             target_.c_str());
    }
    SubstDrive(const SubstDrive&) = delete;
    SubstDrive& operator=(const SubstDrive&) = delete;

    const std::string& problem() const { return problem_; }
    // "S:", say.
    const std::wstring& drive() const { return drive_; }

private:
    std::string problem_;
    std::wstring target_, drive_;
};

// Runs the service's executable with one argument: its exit code, or
// 0xFFFFFFFF when it did not start or did not end within a minute.
DWORD runService(const std::wstring& exe, const wchar_t* argument) {
    wintest::Captured run = wintest::runCaptured(L"\"" + exe + L"\" " + argument, nullptr, 60000);
    return run.started && !run.timedOut ? run.exitCode : 0xFFFFFFFF;
}

// An upgrade to the next version whose deferred action fails after the old
// version's removal: Windows Installer rolls the whole transaction back, and
// the old version runs again with its entry (quoted path, recovery actions,
// description, preshutdown time) and the devices' records as they were.
TEST(InstalledService, AnUpgradeThatFailsLeavesTheOldVersionRunningAsItWas) {
    WINTEST_WINDOWS_ONLY(
        "Wine's msiexec removes the old version before the transaction and rolls nothing back; "
        "msi_rollback.sh shows what it does there");
    const std::wstring kit = wintest::programFolder();
    InstalledProduct product(kit + KIT_MSI_NAME, e2etest::labWorkFolder());
    ASSERT_EQ(product.install(), "");
    const std::wstring imagePath = e2etest::entryImagePath();
    const std::wstring exe = product.folder() + kServiceName + L".exe";
    ASSERT_EQ(e2etest::fileVersion(exe), VERSION_TEXT);
    const std::wstring serial = L"Z48LABROLLBACK";
    const std::wstring deviceKey = std::wstring(kDevicesKey) + L"\\" + serial;
    ASSERT_TRUE(e2etest::writeDeviceRecord(deviceKey, serial)) << GetLastError();

    DWORD exitCode = 0;
    ASSERT_EQ(
        product.runMsiexec(L"/i", kit + KIT_FAIL_UPGRADE_MSI, L"FAILUPGRADE=1", L"failed-upgrade", &exitCode),
        "");
    EXPECT_EQ(exitCode, static_cast<DWORD>(ERROR_INSTALL_FAILURE))
        << "the upgrade did not fail as asked: " << wintest::toUtf8(product.logOf(L"failed-upgrade"));
    EXPECT_EQ(e2etest::entryImagePath(), imagePath);
    EXPECT_EQ(e2etest::entrySettingsProblems(), "");
    EXPECT_TRUE(e2etest::waitForRunning(60000)) << "state " << e2etest::serviceState();
    EXPECT_EQ(e2etest::fileVersion(exe), VERSION_TEXT);
    EXPECT_EQ(registryText(deviceKey, L"Serial"), serial);
    EXPECT_EQ(registryNumber(deviceKey, L"LastResult"), 6u);

    ASSERT_EQ(product.uninstall(), "");
    EXPECT_EQ(e2etest::serviceEntryError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}

// The entry's settings from the package's tables alone (MsiServiceConfig,
// MsiServiceConfigFailureActions, ServiceInstall's description), without the
// package's own action that sets them too.
TEST(InstalledService, ThePackagesTablesAloneGiveTheEntryItsSettings) {
    WINTEST_WINDOWS_ONLY(
        "Wine's msiexec does not run MsiConfigureServices; the package's own action sets them there");
    InstalledProduct product(wintest::programFolder() + KIT_TABLES_ONLY_MSI, e2etest::labWorkFolder());
    ASSERT_EQ(product.install(), "");
    EXPECT_EQ(e2etest::entryImagePath(), L"\"" + product.folder() + kServiceName + L".exe\"");
    EXPECT_EQ(e2etest::entrySettingsProblems(), "");
    ASSERT_EQ(product.uninstall(), "");
    EXPECT_EQ(e2etest::serviceEntryError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}

// `install` run by an administrator from a folder only administrators may
// change: the entry names the executable quoted, and the services console
// reads back the recovery actions, the description and the preshutdown time
// (Wine keeps no recovery actions; there the scripts read the other two).
TEST(InstalledService, InstallGivesTheEntryItsRecoveryActionsDescriptionAndPreshutdownTime) {
    WINTEST_WINDOWS_ONLY(
        "Wine 8.0 keeps no recovery actions (QueryServiceConfig2W answers 124); the end-to-end scripts read "
        "the description and preshutdown time there");
    ASSERT_EQ(e2etest::serviceEntryError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST))
        << "the service is installed already: uninstall it and run this test again";
    ProgramFilesCopy copy(L"Z48LabInstall");
    ASSERT_EQ(copy.problem(), "");
    ASSERT_EQ(runService(copy.exe(), L"install"), 0u)
        << "install failed: its records in the Application log say why";
    EXPECT_EQ(lower(e2etest::entryImagePath()), lower(L"\"" + copy.exe() + L"\""));
    EXPECT_EQ(e2etest::entrySettingsProblems(), "");
    EXPECT_EQ(runService(copy.exe(), L"uninstall"), 0u);
    EXPECT_EQ(e2etest::serviceEntryError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}

// `install` run from a drive letter that `subst` made: the entry names the
// executable where it resolves, which SYSTEM can open at boot, never by the
// letter, which only the installing session has.
TEST(InstalledService, InstallFromASubstDriveNamesTheResolvedPath) {
    WINTEST_WINDOWS_ONLY(
        "Wine's DefineDosDeviceW makes the letter but opens no file through it; "
        "FolderRuleTest.InstallNamesTheExecutableWhereItResolves proves the rule natively");
    ASSERT_EQ(e2etest::serviceEntryError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST))
        << "the service is installed already: uninstall it and run this test again";
    ProgramFilesCopy copy(L"Z48LabSubst");
    ASSERT_EQ(copy.problem(), "");
    SubstDrive drive(copy.folder());
    ASSERT_EQ(drive.problem(), "");
    const std::wstring throughTheLetter = drive.drive() + L"\\" + kServiceName + L".exe";
    ASSERT_EQ(runService(throughTheLetter, L"install"), 0u)
        << "install from " << wintest::toUtf8(throughTheLetter)
        << " failed: its records in the Application log say why";
    const std::wstring entry = e2etest::entryImagePath();
    EXPECT_EQ(lower(entry), lower(L"\"" + copy.exe() + L"\"")) << "the entry names " << wintest::toUtf8(entry);
    EXPECT_EQ(runService(copy.exe(), L"uninstall"), 0u);
    EXPECT_EQ(e2etest::serviceEntryError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}

}  // namespace
