// The listing pass end to end on the real platform: the engine host, the
// stand-in tool as dfu-util.exe and the packages in one folder, as installed.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dfu_package.h"
#include "transcripts.h"
#include "win_test_support.h"

namespace {

// What the stand-in tool prints, as the DFU tool lists the device.
const std::string kListing = kToolBanner + " (stand-in)\r\n" + runtimeLine() + "\r\n";

// FILETIME counts 100 ns ticks: 3600 s × 10,000,000 = 36,000,000,000 ticks per hour.
constexpr uint64_t kHour = 36000000000ull;

// One pass of engine_host's report: its keyed values, and its records in the order printed.
struct Pass {
    std::map<std::wstring, std::wstring> values;
    std::vector<std::wstring> records;  // "source|type|id|text"
};

// Splits the report on '\n' and each line at its first '=', so a value may hold further '=' signs.
// A "pass" key starts a new Pass; lines before the first one, and lines without '=', are dropped.
// Records accumulate, and any other key keeps its last value. Example:
// "pass=0\nresult=2\nrecord=A|4|21|x\n" gives one Pass with values {pass: 0, result: 2} and
// records {"A|4|21|x"}. A last line without '\n' is ignored.
std::vector<Pass> parseReport(const std::string& report) {
    std::vector<Pass> passes;
    std::wstring text = wintest::fromUtf8(report);
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find(L'\n', begin)) != std::wstring::npos; begin = end + 1) {
        std::wstring line = text.substr(begin, end - begin);
        std::size_t equals = line.find(L'=');
        if (equals == std::wstring::npos) continue;
        std::wstring key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == L"pass") passes.emplace_back();
        if (passes.empty()) continue;
        if (key == L"record") {
            passes.back().records.push_back(value);
        } else {
            passes.back().values[key] = value;
        }
    }
    return passes;
}

std::wstring replaceDir(std::wstring text, const std::wstring& dir) {
    // 5 is the length of "{dir}". Each search starts again from the front, so every occurrence is
    // replaced.
    for (std::size_t at; (at = text.find(L"{dir}")) != std::wstring::npos;) text.replace(at, 5, dir);
    return text;
}

// Values are compared key by key for exact equality. Records need only appear somewhere among the
// pass's records, in any order and alongside others.
struct Expected {
    std::map<std::wstring, std::wstring> values;
    std::vector<std::wstring>
        records;  // texts that must be among the pass's records ("{dir}" = install folder)
};

struct Scenario {
    const char* name;
    // The hours become each package's last write time in install(), and the engine's choice
    // depends only on those times: every package has the same bytes.
    std::vector<std::pair<std::wstring, int>> packages;  // name, hours since last written
    // The config's text comes first, then kListing is appended to it in install().
    const char* toolConfig;                              // stand_in.cfg; null: no dfu-util.exe
    std::vector<Expected> passes;
    std::vector<std::wstring> keptFiles;
    std::vector<std::wstring> deletedFiles;
    // The tool's time bound; 0 leaves engine_host's long default, so a tool
    // that is slow to start on a loaded machine is never ended.
    uint32_t toolLimitMs = 0;
};

// The values that a listing of the run-time device should produce. cfg is printed only when
// upgradeNeeded is set.
const std::map<std::wstring, std::wstring> kListed = {
    {L"result", L"2"},
    {L"mode", L"0"},
    {L"version", L"1.0.0"},
    {L"serial", L"SIM0001"},
    {L"cfg", L"1"},
    {L"upgradeNeeded", L"1"},
    {L"targetVersion", L"1.2.0"},
    {L"firmwareFile", L"orvo-vantorz48-1.2.0.dfu"},
};

std::vector<Scenario> scenarios() {
    // The tool path appears quoted in the record, so a path with a blank in it runs the tool and
    // not the decoy.
    const std::wstring listed = L"doCmd updev.mode 2 cmdline is \"{dir}dfu-util.exe\" -l, sleep 3000";
    // In "keeps only the newest package", newest means most recently written, not highest version:
    // 1.2.0, written 1 hour ago, is kept, while 1.3.0, written 3 hours ago, is expected deleted.
    // The hung-tool row gives a 5000 ms limit, which matches the "5 seconds" in its record, and
    // its second pass expects the full listing.
    return {
        {"lists a run-time device",
         {{L"orvo-vantorz48-1.2.0.dfu", 1}},
         "print\n",
         {{kListed, {listed, L"curDev.version is 1.0.0 targetVersion is 1.2.0"}}},
         {L"orvo-vantorz48-1.2.0.dfu"},
         {}},
        {"keeps only the newest package",
         {{L"orvo-vantorz48-1.1.0.dfu", 2},
          {L"orvo-vantorz48-1.3.0.dfu", 3},
          {L"orvo-vantorz48-1.2.0.dfu", 1},
          {L"firmware.dfu_old", 4}},
         "print\n",
         {{kListed, {listed}}},
         {L"orvo-vantorz48-1.2.0.dfu", L"firmware.dfu_old"},
         {L"orvo-vantorz48-1.1.0.dfu", L"orvo-vantorz48-1.3.0.dfu"}},
        {"missing tool",
         {{L"orvo-vantorz48-1.2.0.dfu", 1}},
         nullptr,
         {{{{L"result", L"7"}, {L"mode", L"2"}}, {listed, L"CreateProcess failed, error code is 2"}}},
         {},
         {}},
        {"no package", {}, "print\n", {{{{L"result", L"1"}}, {L"initUpgradeInfo failed"}}}, {}, {}},
        {"hung tool is ended and the next pass works",
         {{L"orvo-vantorz48-1.2.0.dfu", 1}},
         "hang-first\n",
         {{{{L"result", L"7"}, {L"mode", L"2"}},
           {listed, L"dfu-util.exe did not exit within 5 seconds and was ended: \"{dir}dfu-util.exe\" -l",
            L"no device found"}},
          {kListed, {listed}}},
         {},
         {},
         5000},
    };
}

// Lays out an installation for the scenario below `base` (a blank in the
// folder's name; the decoy "eng.exe" would run in place of the tool if its
// path were not quoted). Returns the step that failed, or "".
std::string install(const Scenario& scenario, const wintest::TempDir& base, const std::wstring& dir) {
    // CreateDirectoryW fails if the folder exists, so each install needs a fresh base.
    if (!CreateDirectoryW(dir.c_str(), nullptr)) return "the folder";
    // The unquoted command line "…\eng ine\…" would start base\eng.exe. Its config differs from
    // the tool's by the trailing "decoy" line.
    if (!wintest::copyHelper(L"stand_in_tool.exe", base / L"eng.exe") ||
        !wintest::writeFileBytes(base / L"stand_in.cfg", "print\n" + kListing + "decoy\n")) {
        return "the decoy";
    }
    // engine_host runs from the install folder, so it finds the tool and the packages next to
    // itself.
    if (!wintest::copyHelper(L"engine_host.exe", dir + L"engine_host.exe")) return "engine_host.exe";
    // A null toolConfig leaves the folder without dfu-util.exe; the "missing tool" row depends on
    // this.
    if (scenario.toolConfig != nullptr &&
        (!wintest::copyHelper(L"stand_in_tool.exe", dir + L"dfu-util.exe") ||
         !wintest::writeFileBytes(dir + L"stand_in.cfg", scenario.toolConfig + kListing))) {
        return "the tool";
    }
    FILETIME nowTime;
    GetSystemTimeAsFileTime(&nowTime);
    // Joins the two halves into one count of 100 ns ticks, the unit that kHour is given in.
    uint64_t now = (static_cast<uint64_t>(nowTime.dwHighDateTime) << 32) | nowTime.dwLowDateTime;
    for (const auto& [name, hours] : scenario.packages) {
        if (!wintest::writeFileBytes(dir + name, withDfuSuffix("DFU")) ||
            !wintest::setWriteTime(dir + name, now - hours * kHour)) {
            return "package " + wintest::toUtf8(name);
        }
    }
    // An empty string means every step succeeded.
    return "";
}

TEST(EngineListing, RunsFromItsInstallationFolder) {
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        // Each run from a fresh installation, so a rerun finds what the first found.
        std::unique_ptr<wintest::TempDir> base;
        std::wstring dir;
        std::string failedStep;
        wintest::Captured host = wintest::rerunOnWineStartRecord(scenario.name, [&] {
            base = std::make_unique<wintest::TempDir>(L"z48engine");
            // The blank in "eng ine" is what makes base\eng.exe a possible target for an unquoted
            // path.
            dir = *base / L"eng ine\\";
            failedStep = install(scenario, *base, dir);
            std::wstring commandLine =
                L"\"" + dir + L"engine_host.exe\" " + std::to_wstring(scenario.passes.size());
            if (scenario.toolLimitMs != 0) commandLine += L" " + std::to_wstring(scenario.toolLimitMs);
            return failedStep.empty() ? wintest::runCaptured(commandLine) : wintest::Captured{};
        });
        ASSERT_EQ(failedStep, "") << "could not install";
        ASSERT_TRUE(host.started) << host.startError;
        ASSERT_FALSE(host.timedOut) << host.output;
        EXPECT_EQ(host.exitCode, 0u);
        std::vector<Pass> passes = parseReport(host.output);
        ASSERT_EQ(passes.size(), scenario.passes.size()) << host.output;

        for (std::size_t i = 0; i < passes.size(); ++i) {
            SCOPED_TRACE("pass " + std::to_string(i));
            const Pass& pass = passes[i];
            // toolDir must be the install folder itself, trailing backslash included.
            EXPECT_EQ(pass.values.at(L"toolDir"), dir);
            for (const auto& [key, value] : scenario.passes[i].values) {
                // A missing key is shown as "<missing>" instead of calling at(), which would
                // throw.
                EXPECT_EQ(pass.values.count(key) ? pass.values.at(key) : L"<missing>", value)
                    << wintest::toUtf8(key);
            }
            std::vector<std::wstring> texts;
            for (const std::wstring& record : pass.records)
                texts.push_back(record.substr(record.rfind(L'|') + 1));
            for (const std::wstring& wanted : scenario.passes[i].records) {
                std::wstring text = replaceDir(wanted, dir);
                EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end())
                    << "no record \"" << wintest::toUtf8(text) << "\" in\n"
                    << host.output;
            }
            // engine_host discards start-up records before the first pass, so its first record
            // must be the engine's entry record.
            if (!pass.records.empty() && i == 0) {
                EXPECT_EQ(pass.records.front(), L"Z48UpgradeProcess|4|21|enter initDfuDevList");
            }
        }
        // File checks run after all passes, on the folder as the last pass left it.
        for (const std::wstring& name : scenario.keptFiles) EXPECT_TRUE(wintest::fileExists(dir + name));
        for (const std::wstring& name : scenario.deletedFiles) EXPECT_FALSE(wintest::fileExists(dir + name));
    }
}

// The pass that met the hung tool took the bound, not longer.
TEST(EngineListing, HungToolCostsTheBoundOnly) {
    std::unique_ptr<wintest::TempDir> dir;
    bool installed = false;
    wintest::Captured host = wintest::rerunOnWineStartRecord("the hung tool", [&] {
        dir = std::make_unique<wintest::TempDir>(L"z48hung");
        installed = wintest::copyHelper(L"engine_host.exe", *dir / L"engine_host.exe") &&
                    wintest::copyHelper(L"stand_in_tool.exe", *dir / L"dfu-util.exe") &&
                    wintest::writeFileBytes(*dir / L"stand_in.cfg", "hang\n") &&
                    wintest::writeFileBytes(*dir / L"orvo-vantorz48-1.2.0.dfu", withDfuSuffix("DFU"));
        // Two passes with a tool limit of 1000 ms.
        return installed ? wintest::runCaptured(L"\"" + dir->path() + L"engine_host.exe\" 2 1000")
                         : wintest::Captured{};
    });
    ASSERT_TRUE(installed);
    ASSERT_FALSE(host.timedOut) << host.output;
    std::vector<Pass> passes = parseReport(host.output);
    ASSERT_EQ(passes.size(), 2u) << host.output;
    for (const Pass& pass : passes) {
        EXPECT_EQ(pass.values.at(L"result"), L"7");
        long elapsed = std::stol(pass.values.at(L"elapsedMs"));
        // Each pass waited for about the 1000 ms bound; 950 leaves 50 ms for timer granularity.
        EXPECT_GE(elapsed, 950);
        // Well under the hung tool's own minute; ending a Wine process tree can
        // take seconds on a loaded two-core machine.
        EXPECT_LT(elapsed, 15000);
    }
}

}  // namespace
