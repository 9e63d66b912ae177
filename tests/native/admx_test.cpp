// The administrative template (packaging/admx) against the code: every policy
// writes the value the service reads, under the key it reads, with its type
// and its bound; and every text and presentation the template refers to is in
// its language file. (xmllint checks both files are well-formed XML: the
// admx_well_formed test.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "names/registry_keys.h"

namespace {

namespace fs = std::filesystem;

const fs::path kTemplates = fs::path(SOURCE_ROOT) / "packaging" / "admx";

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string narrow(const wchar_t* text) {
    return std::string(text, text + std::char_traits<wchar_t>::length(text));
}

// The elements named `tag` (their start tag to their end tag, or a start tag
// that closes itself), in order.
std::vector<std::string> elements(const std::string& xml, const std::string& tag) {
    std::vector<std::string> found;
    for (std::size_t at = xml.find("<" + tag); at != std::string::npos; at = xml.find("<" + tag, at + 1)) {
        const char after = xml[at + tag.size() + 1];
        if (after != ' ' && after != '>' && after != '\n' && after != '/') continue;  // a longer tag's name
        const std::size_t startEnd = xml.find('>', at);
        std::size_t end = startEnd;
        if (xml[startEnd - 1] != '/') end = xml.find("</" + tag + ">", at) + tag.size() + 2;
        found.push_back(xml.substr(at, end - at + 1));
    }
    return found;
}

// An attribute of an element's start tag; empty when it has none.
std::string attribute(const std::string& element, const std::string& name) {
    std::smatch match;
    const std::string start = element.substr(0, element.find('>'));
    if (!std::regex_search(start, match, std::regex("\\s" + name + "=\"([^\"]*)\""))) return {};
    return match[1];
}

// Every "$(kind.id)" the text refers to.
std::set<std::string> references(const std::string& xml, const std::string& kind) {
    std::set<std::string> ids;
    const std::regex reference("\\$\\(" + kind + "\\.([A-Za-z0-9_]+)\\)");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), reference); it != std::sregex_iterator();
         ++it) {
        ids.insert((*it)[1]);
    }
    return ids;
}

std::set<std::string> ids(const std::vector<std::string>& elements, const std::string& attributeName) {
    std::set<std::string> found;
    for (const std::string& element : elements) found.insert(attribute(element, attributeName));
    return found;
}

class Admx : public ::testing::Test {
protected:
    std::string admx = readText(kTemplates / "OrvoZ48Update.admx");
    std::string adml = readText(kTemplates / "en-US" / "OrvoZ48Update.adml");
};

TEST_F(Admx, EachPolicyWritesTheValueTheServiceReadsWithItsType) {
    ASSERT_FALSE(admx.empty());
    std::map<std::string, std::string> written;  // value name -> what writes it
    for (const std::string& policy : elements(admx, "policy")) {
        const std::string name = attribute(policy, "name");
        SCOPED_TRACE(name);
        EXPECT_EQ(attribute(policy, "class"), "Machine");  // the service reads HKLM only
        EXPECT_EQ(attribute(policy, "key"), narrow(kPolicyKey));
        const std::vector<std::string> lists = elements(policy, "multiText");
        if (lists.empty()) {
            // A REG_DWORD: 1 when enabled, 0 when disabled.
            written[attribute(policy, "valueName")] = "dword";
            EXPECT_NE(policy.find("<enabledValue>\n        <decimal value=\"1\" />"), std::string::npos);
            EXPECT_NE(policy.find("<disabledValue>\n        <decimal value=\"0\" />"), std::string::npos);
        }
        for (const std::string& list : lists) {
            // A REG_MULTI_SZ, as long as the service reads.
            written[attribute(list, "valueName")] = "multi";
            EXPECT_EQ(attribute(list, "maxStrings"), std::to_string(kMaxPolicyEntries));
            EXPECT_EQ(attribute(list, "key"), "");  // the policy's own key
        }
        EXPECT_EQ(written.count(name), 1u) << "each policy is named as its value";
    }
    const std::map<std::string, std::string> read = {
        {narrow(kPauseUpdatesValue), "dword"},
        {narrow(kApprovedFirmwareValue), "multi"},
        {narrow(kBlockedFirmwareValue), "multi"},
        {narrow(kExcludedDevicesValue), "multi"},
    };
    EXPECT_EQ(written, read);
}

TEST_F(Admx, EveryTextAndPresentationItRefersToIsInItsLanguageFile) {
    ASSERT_FALSE(adml.empty());
    const std::set<std::string> strings = ids(elements(adml, "string"), "id");
    const std::set<std::string> presentations = ids(elements(adml, "presentation"), "id");
    EXPECT_EQ(references(admx, "string"), strings) << "each text referred to, and none left over";
    EXPECT_EQ(references(admx, "presentation"), presentations);
    for (const std::string& policy : elements(admx, "policy")) {
        // Each list's box is in the policy's own presentation.
        const std::string presentationId = std::regex_replace(attribute(policy, "presentation"),
                                                              std::regex("\\$\\(presentation\\.(.*)\\)"), "$1");
        for (const std::string& list : elements(policy, "multiText")) {
            bool shown = false;
            for (const std::string& presentation : elements(adml, "presentation")) {
                if (attribute(presentation, "id") != presentationId) continue;
                for (const std::string& box : elements(presentation, "multiTextBox")) {
                    shown = shown || attribute(box, "refId") == attribute(list, "id");
                }
            }
            EXPECT_TRUE(shown) << attribute(list, "id") << " has no box in " << presentationId;
        }
        EXPECT_EQ(elements(policy, "multiText").empty(), presentationId.empty()) << attribute(policy, "name");
    }
    // The categories and the support text the policies name are defined.
    for (const std::string& policy : elements(admx, "policy")) {
        EXPECT_NE(
            admx.find("<category name=\"" + attribute(elements(policy, "parentCategory")[0], "ref") + "\""),
            std::string::npos);
        EXPECT_NE(
            admx.find("<definition name=\"" + attribute(elements(policy, "supportedOn")[0], "ref") + "\""),
            std::string::npos);
    }
}

}  // namespace
