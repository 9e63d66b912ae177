// The MSI as its source describes it (packaging/z48_update.wxs and the table
// edits of packaging/build_msi.sh) against the administrators' guide and the
// code: what the guide says of repair, Add/Remove Programs, the public
// properties and a rebuild of the same version agrees with the tables, and
// the values the tables carry (the description, the preshutdown time, the
// recovery actions) are the ones install and ConfigureService set. The built
// tables themselves are checked by packaging/check_msi_tables.sh.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "names/entry_settings.h"
#include "names/service_codes.h"
#include "source_text.h"

namespace {

class PackageGuide : public ::testing::Test {
protected:
    std::string guide = readText(kSourceRoot / "docs" / "DEPLOYMENT.md");
    std::string wxs = readText(kSourceRoot / "packaging" / "z48_update.wxs");
    std::string buildScript = readText(kSourceRoot / "packaging" / "build_msi.sh");

    // The first match's group of `pattern` in `text`; empty when none matches.
    static std::string first(const std::string& text, const std::string& pattern) {
        std::smatch match;
        return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : std::string();
    }
    // A value build_msi.sh gives a table: its line `NAME=VALUE` (quotes dropped).
    std::string scriptValue(const std::string& name) const {
        return first(buildScript, "\n" + name + "='?([^'\n]*)'?\n");
    }
    // The lines of the guide's code blocks.
    std::vector<std::string> commandLines() const {
        std::vector<std::string> lines;
        std::istringstream in(guide);
        bool inBlock = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("```", 0) == 0) {
                inBlock = !inBlock;
            } else if (inBlock) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    // The feature that holds `component` in the source.
    std::string featureOf(const std::string& component) const {
        std::regex feature("<Feature Id=\"([A-Za-z]+)\"[^>]*>([\\s\\S]*?)</Feature>");
        for (std::sregex_iterator it(wxs.begin(), wxs.end(), feature), end; it != end; ++it) {
            if ((*it)[2].str().find("<ComponentRef Id=\"" + component + "\"/>") != std::string::npos)
                return (*it)[1].str();
        }
        return {};
    }
};

TEST_F(PackageGuide, NoRepairAndTheReinstallTheGuideGivesLeavesPackagesAlone) {
    // Add/Remove Programs offers Uninstall only, as the guide says.
    ASSERT_NE(wxs.find("<Property Id=\"ARPNOREPAIR\" Value=\"1\"/>"), std::string::npos);
    ASSERT_NE(wxs.find("<Property Id=\"ARPNOMODIFY\" Value=\"1\"/>"), std::string::npos);
    EXPECT_NE(guide.find("Add/Remove Programs offers Uninstall only"), std::string::npos);
    EXPECT_NE(guide.find("there is no repair"), std::string::npos);
    // No command of the guide repairs (msiexec /f...), or reinstalls all
    // features; its reinstall names a feature without the firmware package and
    // rewrites the registry values (m).
    std::set<std::string> reinstalled;
    for (const std::string& line : commandLines()) {
        EXPECT_EQ(line.find("msiexec /f"), std::string::npos) << line;
        EXPECT_EQ(line.find("REINSTALL=ALL"), std::string::npos) << line;
        std::string feature = first(line, "REINSTALL=([A-Za-z]+)");
        if (feature.empty()) continue;
        reinstalled.insert(feature);
        EXPECT_NE(wxs.find("<Feature Id=\"" + feature + "\""), std::string::npos) << "no feature " << feature;
        EXPECT_NE(first(line, "REINSTALLMODE=([a-z]+)").find('m'), std::string::npos) << line;
    }
    EXPECT_EQ(reinstalled, std::set<std::string>{featureOf("ServiceComponent")});
    const std::string firmwareFeature = featureOf("FirmwareComponent");
    ASSERT_FALSE(firmwareFeature.empty());
    EXPECT_NE(firmwareFeature, featureOf("ServiceComponent"));
    EXPECT_NE(guide.find("in the `" + firmwareFeature + "` feature and is never touched"), std::string::npos);
    // A package of another name is another component.
    EXPECT_NE(wxs.find("<Component Id=\"FirmwareComponent\" Guid=\"*\""), std::string::npos);
}

TEST_F(PackageGuide, EveryPublicPropertyIsNamedInTheGuide) {
    // Public: set by the command line or passed into the elevated installation
    // (SecureCustomProperties), the installer's own (ARP..., WIX_...) aside.
    std::set<std::string> publicProperties;
    const std::string secure = first(buildScript,
                                     "SET \\\\`Value\\\\` = '([A-Z_;]+)' WHERE \\\\`Property\\\\` = "
                                     "'SecureCustomProperties'");
    ASSERT_FALSE(secure.empty()) << "no SecureCustomProperties in build_msi.sh";
    std::istringstream names(secure);
    for (std::string name; std::getline(names, name, ';');) publicProperties.insert(name);
    std::regex property("<Property Id=\"([A-Z][A-Z0-9_]*)\"");
    for (std::sregex_iterator it(wxs.begin(), wxs.end(), property), end; it != end; ++it)
        publicProperties.insert((*it)[1].str());
    for (const std::string& name : publicProperties) {
        if (name.rfind("ARP", 0) == 0 || name.rfind("WIX_", 0) == 0) continue;
        const bool said = guide.find("`" + name + "` is public") != std::string::npos ||
                          guide.find("`" + name + "` is the one public property to set") != std::string::npos;
        EXPECT_TRUE(said) << name << " is public, and the guide does not say so";
    }
    EXPECT_EQ(guide.find("is the one public property:"), std::string::npos) << "there is more than one";
}

TEST_F(PackageGuide, ARebuildOfTheSameVersionReplacesTheInstalledOneOnPurpose) {
    // The row that finds versions to remove includes the package's own
    // (msidbUpgradeAttributesVersionMaxInclusive, 0x200, with 1: 513).
    EXPECT_NE(buildScript.find("'$version', 513, 'WIX_UPGRADE_DETECTED'"), std::string::npos);
    EXPECT_NE(guide.find("**The same version again**"), std::string::npos);
    EXPECT_NE(guide.find("it replaces the installed product"), std::string::npos);
    EXPECT_NE(guide.find("ICE61, and that is on purpose"), std::string::npos);
}

TEST_F(PackageGuide, TheTablesCarryTheSettingsInstallGivesTheEntry) {
    const std::wstring description = kServiceDescription;
    EXPECT_EQ(first(wxs, "<ServiceInstall [^>]*Description=\"([^\"]*)\""),
              std::string(description.begin(), description.end()));
    EXPECT_EQ(scriptValue("preshutdown_ms"), std::to_string(kPreshutdownTimeoutMs));
    EXPECT_EQ(scriptValue("recovery_reset_seconds"), std::to_string(kRecoveryResetSeconds));
    std::string actions, delays;
    for (const platform::FailureAction& action : recoveryActions()) {
        actions += std::string(actions.empty() ? "" : "[~]") + (action.restart ? "1" : "0");
        delays += std::string(delays.empty() ? "" : "[~]") + std::to_string(action.delayMs);
    }
    EXPECT_EQ(scriptValue("recovery_actions"), actions);
    EXPECT_EQ(scriptValue("recovery_delays_ms"), delays);
}

}  // namespace
