/*
 * Sets up and drives one simulated device for a test. Each SimDevice empties its own folder under
 * the program folder and copies the simulator into it under the tool's name. It then writes the
 * state file and package images there and reads the command log from the same place. The state and
 * log use fixed names in that folder, so every call on one SimDevice works on the same files. Free
 * helpers build the state text, argument strings and expected log lines that tests compare
 * against.
 */
#include "sim_device.h"

#include "firmware_image.h"
#include "platform/win32/owners.h"
#include "transcripts.h"

namespace simtest {

std::wstring freshFolder(const std::wstring& name) {
    // CreateDirectoryW fails when the folder already exists; that failure is ignored, so both
    // calls simply leave an existing folder in place.
    std::wstring root = wintest::programFolder() + L"sim work\\";
    ::CreateDirectoryW(root.c_str(), nullptr);
    std::wstring folder = root + name + L"\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    WIN32_FIND_DATAW found;
    platform::UniqueFind search(::FindFirstFileW((folder + L"*").c_str(), &found));
    if (search) {
        do {
            // Only files are deleted; subfolders and anything inside them stay.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                ::DeleteFileW((folder + found.cFileName).c_str());
            }
        } while (::FindNextFileW(search.get(), &found));
    }
    return folder;
}

const char kBannerLine[] = "DFU device simulator 1.0 (test build)\r\n";

SimDevice::SimDevice(const std::wstring& name) : folder_(freshFolder(name)) {
    // FALSE lets the copy overwrite a dfu-util.exe already in the folder; installed_ records
    // whether the copy succeeded.
    installed_ = ::CopyFileW((wintest::programFolder() + L"dfu_sim.exe").c_str(),
                             (folder_ + L"dfu-util.exe").c_str(), FALSE) != 0;
}

void SimDevice::setState(const std::string& text) const {
    wintest::writeFileBytes(folder_ + L"dfu-sim-state.txt", text);
}

std::string SimDevice::state() const { return wintest::readFileText(folder_ + L"dfu-sim-state.txt"); }

std::wstring SimDevice::addPackage(const std::wstring& fileName, const std::string& version) const {
    wintest::writeFileBytes(folder_ + fileName, firmwareImage(version));
    return folder_ + fileName;
}

wintest::Captured SimDevice::run(const std::wstring& arguments, DWORD timeoutMs) const {
    return wintest::runCaptured(quotedTool() + L" " + arguments, nullptr, timeoutMs);
}

std::vector<std::string> SimDevice::lastRunLog() const {
    std::vector<std::string> lines =
        wintest::splitLines(wintest::readFileText(folder_ + L"dfu-sim-commands.log"));
    // Starting at size() means a log with no cmd= line yields an empty result.
    std::size_t start = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // rfind at position 0 tests for a prefix; the last matching line wins, so only the most
        // recent run's lines are returned.
        if (lines[i].rfind("cmd=", 0) == 0) start = i;
    }
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(start), lines.end());
}

std::string stateText(const std::string& mode, const std::string& version, const std::string& serial, int cfg,
                      const std::string& pid, const std::string& failure, const std::string& failOn,
                      const std::string& extra) {
    // reenumdelay, progress, workdelay, present and listhold always get their default values here;
    // only `extra` changes the tail.
    return "mode=" + mode + "\nversion=" + version + "\nserial=" + serial + "\ncfg=" + std::to_string(cfg) +
           "\npid=" + pid + "\nfailure=" + failure + "\nfailon=" + failOn +
           "\nreenumdelay=0\nprogress=0\nworkdelay=0\npresent=no\nlisthold=\n" + extra;
}

std::wstring detachArguments(const std::wstring& pid, const std::wstring& serial, int cfg) {
    return L"-d 7c3b:" + pid + L",7c3b:51a1 -S " + serial + L" -c " + std::to_wstring(cfg) + L" -e -f -P";
}

std::wstring downloadArguments(const std::wstring& pid, const std::wstring& serial, const std::wstring& file) {
    return L"-d 7c3b:" + pid + L",7c3b:51a1 -S " + serial + L" -D \"" + file + L"\" -f -P";
}

std::string printedArrivalName(const std::string& pid, const std::string& serial) {
    return wintest::toUtf8(arrivalName(wintest::fromUtf8(pid), wintest::fromUtf8(serial)));
}

std::string expectedAnnouncement(const std::string& printedName, const std::string& logged) {
    const std::string head = "inject=" + printedName + " result=";
    // Example: with printedName "N" the head is "inject=N result="; outside Wine a logged
    // "inject=N result=5" comes back unchanged, while a line with another prefix gives "inject=N
    // result=0".
    return wintest::underWine() || logged.rfind(head, 0) != 0 ? head + "0" : logged;
}

}  // namespace simtest
