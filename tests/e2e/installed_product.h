// The product installed from its MSI for a scenario on Windows, and removed
// again however the scenario ends: msiexec with a verbose log of each call in
// a work folder, the service entry read back through the SCM.
#pragma once

#include <windows.h>

#include <string>

namespace e2etest {

class InstalledProduct {
public:
    InstalledProduct(std::wstring msi, std::wstring workFolder);
    ~InstalledProduct();  // uninstalls when the scenario did not
    InstalledProduct(const InstalledProduct&) = delete;
    InstalledProduct& operator=(const InstalledProduct&) = delete;

    // Refuses a system where the service is installed already; installs
    // quietly and waits at most a minute for the service to run. "" on
    // success, else what went wrong.
    std::string install();
    // The installed executable's folder, with a trailing backslash.
    const std::wstring& folder() const { return folder_; }
    // Puts `tool` in the folder as dfu-util.exe and deletes the firmware
    // packages a release's MSI may have brought, so that a scenario's own
    // device and package are the only ones. "" on success.
    std::string replaceToolAndPackages(const std::wstring& tool);
    // Uninstalls quietly and removes what the scenario added to the folder.
    std::string uninstall();
    // Runs `msiexec ACTION PACKAGE PROPERTIES /qn` with its verbose log in
    // the work folder (msiexec-LABEL.log), and gives its exit code. "" when
    // it ran (whatever its exit code), else what kept it from running.
    std::string runMsiexec(const std::wstring& action, const std::wstring& package,
                           const std::wstring& properties, const std::wstring& label, DWORD* exitCode);
    // The same for this product's package, which must succeed.
    std::string runOwnPackage(const std::wstring& action, const std::wstring& label);
    // The log of the call labelled `label`.
    std::wstring logOf(const std::wstring& label) const { return work_ + L"msiexec-" + label + L".log"; }

private:
    std::wstring msi_;
    std::wstring work_;
    std::wstring folder_;
    bool installed_ = false;
};

// "lab work\\" beside the test program, made when missing: the scenarios'
// msiexec logs stay there for the lab's report.
std::wstring labWorkFolder();

// 0 when the service's entry exists, else the error OpenServiceW gives
// (ERROR_SERVICE_DOES_NOT_EXIST when there is none).
DWORD serviceEntryError();

// What `install` and the MSI give the entry besides its path, read back as
// the services console reads it (QueryServiceConfig2W): the recovery actions,
// the description and the preshutdown time. "" when all are as the service
// sets them, else one line for each that is not.
std::string entrySettingsProblems();

// The entry's executable as its ImagePath names it, quotes and all.
std::wstring entryImagePath();
// The service's state (SERVICE_RUNNING, ...), 0 when it cannot be read.
DWORD serviceState();
// Waits at most `timeoutMs` for the service to run.
bool waitForRunning(DWORD timeoutMs);

}  // namespace e2etest
