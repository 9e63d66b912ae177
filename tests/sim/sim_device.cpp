#include "sim_device.h"

namespace simtest {

const char kBannerLine[] = "DFU device simulator 1.0 (test build)\r\n";

SimDevice::SimDevice(const std::wstring& name) : folder_(freshFolder(name)) {
    installed_ = ::CopyFileW((programFolder() + L"dfu_sim.exe").c_str(), (folder_ + L"dfu-util.exe").c_str(),
                             FALSE) != 0;
}

void SimDevice::setState(const std::string& text) const {
    writeFileBytes(folder_ + L"dfu-sim-state.txt", text);
}

std::string SimDevice::state() const { return readFileText(folder_ + L"dfu-sim-state.txt"); }

std::wstring SimDevice::addPackage(const std::wstring& fileName) const {
    writeFileBytes(folder_ + fileName, "");
    return folder_ + fileName;
}

Captured SimDevice::run(const std::wstring& arguments, DWORD timeoutMs) const {
    return runCaptured(quotedTool() + L" " + arguments, nullptr, timeoutMs);
}

std::vector<std::string> SimDevice::lastRunLog() const {
    std::vector<std::string> lines = splitLines(readFileText(folder_ + L"dfu-sim-commands.log"));
    std::size_t start = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("cmd=", 0) == 0) start = i;
    }
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(start), lines.end());
}

std::string stateText(const std::string& mode, const std::string& version, const std::string& serial, int cfg,
                      const std::string& pid, const std::string& failure, const std::string& failOn) {
    return "mode=" + mode + "\nversion=" + version + "\nserial=" + serial + "\ncfg=" + std::to_string(cfg) +
           "\npid=" + pid + "\nfailure=" + failure + "\nfailon=" + failOn +
           "\nreenumdelay=0\nprogress=0\nworkdelay=0\npresent=no\n";
}

std::wstring detachArguments(const std::wstring& pid, const std::wstring& serial, int cfg) {
    return L"-d 7c3b:" + pid + L",7c3b:51a1 -S " + serial + L" -c " + std::to_wstring(cfg) + L" -e -f -P";
}

std::wstring downloadArguments(const std::wstring& pid, const std::wstring& serial, const std::wstring& file) {
    return L"-d 7c3b:" + pid + L",7c3b:51a1 -S " + serial + L" -D \"" + file + L"\" -f -P";
}

std::string arrivalName(const std::string& pid, const std::string& serial) {
    return "\\\\?\\USB#VID_7C3B&PID_" + pid + "#" + serial + "#{6f2c1b84-3d7a-4e59-9a0c-58e2d4b7c613}";
}

}  // namespace simtest
