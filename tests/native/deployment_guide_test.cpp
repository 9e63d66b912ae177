// The administrators' guide (docs/DEPLOYMENT.md) against the code. Its record
// table (the first table under "## What every record means", one row a
// record: | `text` | type | what it means | what to do |, each value the
// record carries written as <NAME>) must list every record text the source
// writes, with the type it is written with, and nothing the source does not
// write. The source's record texts are found in the code itself: the text
// handed to reportEvent, formatEventText or passedOver, every format (a text
// with %s or %d) handed on to them, and the arrival messages of the product-id
// table. A test that fails prints each text that is missing, and the row to add.
// The guide's names and values (the upgrade code, the remembered folder's
// registry value, the preshutdown time, the recovery actions) are checked too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/device_inventory.h"
#include "engine/hold.h"
#include "engine/run_answer.h"
#include "names/entry_settings.h"
#include "names/service_codes.h"
#include "platform/fake/fake_world.h"
#include "source_text.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = kSourceRoot;

// ---- The source's record texts ------------------------------------------------

struct Token {
    enum Kind { Word, WideText, Other } kind;
    std::string text;
};

// Words, wide string literals (adjacent ones joined, escapes read) and single
// characters; comments, narrow literals and character literals dropped.
std::vector<Token> tokens(const std::string& code) {
    std::vector<Token> out;
    std::size_t i = 0;
    auto literal = [&](std::size_t& at) {  // at: the opening quote
        std::string text;
        for (++at; at < code.size() && code[at] != '"'; ++at) {
            if (code[at] == '\\' && at + 1 < code.size()) {
                ++at;
                text += code[at] == 'n' ? '\n' : code[at] == 't' ? '\t' : code[at];
            } else {
                text += code[at];
            }
        }
        ++at;
        return text;
    };
    while (i < code.size()) {
        char c = code[i];
        if (code.compare(i, 2, "//") == 0) {
            i = code.find('\n', i);
            if (i == std::string::npos) break;
        } else if (code.compare(i, 2, "/*") == 0) {
            i = code.find("*/", i);
            if (i == std::string::npos) break;
            i += 2;
        } else if (c == 'L' && i + 1 < code.size() && code[i + 1] == '"') {
            ++i;
            std::string text = literal(i);
            if (!out.empty() && out.back().kind == Token::WideText) {
                out.back().text += text;
            } else {
                out.push_back({Token::WideText, text});
            }
        } else if (c == '"') {
            literal(i);
        } else if (c == '\'') {
            i = code.find('\'', i + (code[i + 1] == '\\' ? 3 : 2)) + 1;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t start = i;
            while (i < code.size() && (std::isalnum(static_cast<unsigned char>(code[i])) || code[i] == '_'))
                ++i;
            out.push_back({Token::Word, code.substr(start, i - start)});
        } else {
            if (!std::isspace(static_cast<unsigned char>(c))) out.push_back({Token::Other, std::string(1, c)});
            ++i;
        }
    }
    return out;
}

struct SourceRecord {
    std::string type;   // "error", "warning", ... where the call names it; empty otherwise
    std::string where;  // the file
};

bool isFormat(const std::string& text) {
    return text.find("%s") != std::string::npos || text.find("%d") != std::string::npos;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Every record text of the product's own code (the platform's side writes none).
std::map<std::string, SourceRecord> sourceRecords() {
    std::map<std::string, SourceRecord> records;
    auto add = [&](const std::string& text, const std::string& type, const fs::path& file) {
        if (text == "%s") return;  // a text made elsewhere, handed on whole
        SourceRecord& record = records[text];
        record.where = fs::relative(file, kRoot).string();
        if (!type.empty()) record.type = type;
    };
    for (const auto& entry : fs::recursive_directory_iterator(kRoot / "src")) {
        const fs::path& file = entry.path();
        if (file.extension() != ".cpp" && file.extension() != ".h") continue;
        if (fs::relative(file, kRoot / "src").begin()->string() == "platform") continue;
        std::vector<Token> code = tokens(readText(file));
        for (std::size_t i = 0; i < code.size(); ++i) {
            const Token& token = code[i];
            if (token.kind == Token::WideText && isFormat(token.text)) add(token.text, "", file);
            // The arrival messages: {L"PID_51A0", L"arrival device is Orvo Z48."}
            if (token.kind == Token::WideText && token.text.rfind("PID_", 0) == 0 && i + 2 < code.size() &&
                code[i + 1].text == "," && code[i + 2].kind == Token::WideText) {
                add(code[i + 2].text, "warning", file);
            }
            bool reporting =
                token.kind == Token::Word &&
                (token.text == "reportEvent" || token.text == "formatEventText" || token.text == "passedOver");
            if (!reporting || i + 1 >= code.size() || code[i + 1].text != "(") continue;
            // The call's arguments: its type (EventType::X) and its first text.
            std::string type;
            int depth = 0;
            for (std::size_t j = i + 1; j < code.size(); ++j) {
                if (code[j].text == "(") ++depth;
                if (code[j].text == ")" && --depth == 0) break;
                if (code[j].text == "EventType" && j + 3 < code.size()) type = lower(code[j + 3].text);
                if (code[j].kind == Token::WideText) {
                    add(code[j].text, token.text == "reportEvent" ? type : std::string(), file);
                    break;
                }
            }
        }
    }
    return records;
}

// ---- The guide's record table ---------------------------------------------------

struct GuideRow {
    std::string text;  // between the backticks, as written
    std::string type;
};

std::string trim(const std::string& text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<GuideRow> guideRows(const std::string& guide) {
    std::vector<GuideRow> rows;
    std::size_t at = guide.find("\n## What every record means\n");
    if (at == std::string::npos) return rows;
    std::istringstream lines(guide.substr(at + 1));
    std::string line;
    std::getline(lines, line);  // the heading
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (line.rfind("|", 0) != 0) {
            if (inTable || line.rfind("#", 0) == 0) break;  // the table ended, or the section
            continue;
        }
        inTable = true;
        std::vector<std::string> cells;
        std::size_t from = 1, bar;
        while ((bar = line.find('|', from)) != std::string::npos) {
            cells.push_back(line.substr(from, bar - from));
            from = bar + 1;
        }
        if (cells.size() < 2) continue;
        std::string first = trim(cells[0]);
        std::size_t open = cells[0].find('`'), close = cells[0].rfind('`');
        if (first.empty() || first[0] != '`' || close == open) continue;  // the header and its rule
        rows.push_back({cells[0].substr(open + 1, close - open - 1), trim(cells[1])});
    }
    return rows;
}

// The source's text as a pattern: each value (%s, %d) any text.
std::regex patternOf(const std::string& sourceText) {
    std::string pattern;
    for (std::size_t i = 0; i < sourceText.size(); ++i) {
        if (sourceText[i] == '%' && i + 1 < sourceText.size() &&
            (sourceText[i + 1] == 's' || sourceText[i + 1] == 'd')) {
            pattern += ".+";
            ++i;
        } else if (std::string("\\^$.|?*+()[]{}").find(sourceText[i]) != std::string::npos) {
            pattern += std::string("\\") + sourceText[i];
        } else {
            pattern += sourceText[i];
        }
    }
    return std::regex(pattern);
}

// A row of the guide with its values (written <NAME>) as a sample value.
std::string sampleOf(const std::string& guideText) {
    return std::regex_replace(guideText, std::regex("<[A-Z][A-Z0-9_ -]*>"), "X");
}

// Whether a row of the guide reads as the source's text.
bool matches(const std::string& sourceText, const std::string& guideText) {
    return std::regex_match(sampleOf(guideText), patternOf(sourceText));
}

// A row to paste: the text with its values as <N> (a number) or <TEXT>.
std::string suggestedRow(const std::string& text, const SourceRecord& record) {
    std::string shown =
        std::regex_replace(std::regex_replace(text, std::regex("%d"), "<N>"), std::regex("%s"), "<TEXT>");
    return "| `" + shown + "` | " + (record.type.empty() ? "TYPE" : record.type) + " | ... | ... |";
}

class DeploymentGuide : public ::testing::Test {
protected:
    std::string guide = readText(kRoot / "docs" / "DEPLOYMENT.md");
};

TEST_F(DeploymentGuide, FindsTheSourcesRecordTexts) {
    // The finder itself: texts written in each of the ways the code writes them.
    std::map<std::string, SourceRecord> records = sourceRecords();
    for (const char* text : {"service install failed.",                                 // reportEvent
                             "refused: %s may change %s",                               // formatEventText
                             "package passed over, in use by another program: %s",      // passedOver
                             "package passed over, DFU suffix CRC does not match: %s",  // a format handed on
                             "arrival deivce is Orvo Z48 QX",                           // the product-id table
                             "dfu-util.exe still runs after %d seconds; stopping."}) {  // over two lines
        EXPECT_EQ(records.count(text), 1u) << text;
    }
    EXPECT_EQ(records["service install failed."].type, "error");
    EXPECT_EQ(records.count("%s"), 0u);
    EXPECT_EQ(records.count("dfu-util.exe"), 0u) << "a text that is no record";

    // A row reads as a text when its <NAME>s stand where the text's values are.
    EXPECT_TRUE(matches("refused: %s may change %s", "refused: <ACCOUNT> may change <PATH>"));
    EXPECT_TRUE(matches("refused: %s may change %s", "refused: owner <ACCOUNT> may change <PATH>"));
    EXPECT_TRUE(matches("doUpgrade finished, devStatus is %d", "doUpgrade finished, devStatus is 4"));
    EXPECT_FALSE(matches("doUpgrade finished, devStatus is %d", "doUpgrade finished, devStatus is "));
    EXPECT_FALSE(matches("service install failed.", "service install failed"));
    EXPECT_FALSE(matches("enter doDevDetach ", "enter doDevDetach"));
}

TEST_F(DeploymentGuide, ItsRecordTableListsEveryRecordTheSourceWritesAndNoOther) {
    std::vector<GuideRow> rows = guideRows(guide);
    ASSERT_FALSE(rows.empty()) << "no record table under \"## What every record means\"";
    std::map<std::string, SourceRecord> records = sourceRecords();
    ASSERT_FALSE(records.empty());

    std::vector<std::string> samples;
    for (const GuideRow& row : rows) samples.push_back(sampleOf(row.text));
    std::vector<bool> written(rows.size(), false);
    std::string missing, unknown, wrongType;
    for (const auto& [text, record] : records) {
        bool listed = false;
        const std::regex pattern = patternOf(text);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const GuideRow& row = rows[r];
            if (!std::regex_match(samples[r], pattern)) continue;
            written[r] = true;
            listed = true;
            if (!record.type.empty() && row.type != record.type) {
                wrongType += "  `" + row.text + "` is listed as " + row.type + ", written as " + record.type +
                             " (" + record.where + ")\n";
            }
        }
        if (!listed) missing += "  " + suggestedRow(text, record) + "    (" + record.where + ")\n";
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (!written[r]) unknown += "  `" + rows[r].text + "`\n";
    }
    EXPECT_TRUE(missing.empty()) << "records the source writes that the guide's table does not list:\n"
                                 << missing;
    EXPECT_TRUE(unknown.empty()) << "rows of the guide's table that no code writes:\n" << unknown;
    EXPECT_TRUE(wrongType.empty()) << "rows whose type is not the one written:\n" << wrongType;
}

TEST_F(DeploymentGuide, NamesAndValuesAreTheCodes) {
    std::string wxs = readText(kRoot / "packaging" / "z48_update.wxs");
    std::smatch upgradeCode;
    ASSERT_TRUE(std::regex_search(wxs, upgradeCode, std::regex("UpgradeCode=\"([0-9a-fA-F-]+)\"")));
    std::string code = upgradeCode[1];
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(guide.find("{" + code + "}"), std::string::npos) << "the upgrade code " << code;

    // The remembered folder: where the MSI writes it is where the guide says.
    std::smatch search;
    ASSERT_TRUE(std::regex_search(wxs, search,
                                  std::regex("<RegistrySearch[^>]*Key=\"([^\"]+)\"[^>]*Name=\"([^\"]+)\"")));
    EXPECT_NE(guide.find("HKLM\\" + search[1].str()), std::string::npos) << search[1];
    EXPECT_NE(guide.find("`" + search[2].str() + "`"), std::string::npos) << search[2];
    EXPECT_NE(wxs.find("Key=\"" + search[1].str() + "\">"), std::string::npos) << "written where it is read";

    const std::wstring serviceName = kServiceName;
    const std::vector<std::string> values = {
        std::to_string(kPreshutdownTimeoutMs / 1000) + " seconds",
        "reset= " + std::to_string(kRecoveryResetSeconds) + " actions= restart/" +
            std::to_string(kRecoveryRestartDelayMs) + "/restart/" + std::to_string(kRecoveryRestartDelayMs) +
            "//",
        "`" + std::string(serviceName.begin(), serviceName.end()) + "`",
    };
    for (const std::string& value : values) EXPECT_NE(guide.find(value), std::string::npos) << value;
}

// ---- The guide's table of results ------------------------------------------------

// "CODE TEXT" for every row of the table under "### Results".
std::set<std::string> guideResults(const std::string& guide) {
    std::set<std::string> results;
    std::size_t at = guide.find("\n### Results");
    if (at == std::string::npos) return results;
    std::istringstream lines(guide.substr(at + 1));
    std::string line;
    std::getline(lines, line);  // the heading
    std::smatch row;
    while (std::getline(lines, line) && line.rfind("#", 0) != 0) {
        if (std::regex_search(line, row, std::regex("^\\| ([0-9]+) \\| `([^`]+)` \\|")))
            results.insert(row[1].str() + " " + row[2].str());
    }
    return results;
}

// Every answer the code can give: each way a run can stand, and the devices it
// listed without working on them.
std::set<std::string> codeResults() {
    std::set<std::string> results;
    auto add = [&](const RunAnswer& answer) {
        std::wstring text = answer.text;
        results.insert(std::to_string(answer.code) + " " + std::string(text.begin(), text.end()));
    };
    // The battery's hold, in its own words.
    fake::world().powerStatus = platform::PowerStatus{0, 0, 5};
    const std::optional<Hold> battery = holdBeforeDetach(L"SIM0001");
    fake::world().reset();
    for (bool refused : {false, true})
        for (bool stop : {false, true})
            for (bool cut : {false, true})
                for (ParseMode pass : {ParseMode::Listing, ParseMode::Detach, ParseMode::Download})
                    for (ToolOutcome outcome : {ToolOutcome::NoPipe, ToolOutcome::NotStarted,
                                                ToolOutcome::ListingStale, ToolOutcome::Read})
                        for (int result = NoPackage; result <= RunStopped; ++result) {
                            UpdateDevice run;
                            run.heldAs = battery ? battery->result : nullptr;
                            run.refused = refused;
                            run.stopBeforeStart = stop;
                            run.lastToolCut = cut;
                            run.lastToolPass = pass;
                            run.lastToolOutcome = outcome;
                            add(runAnswer(run, static_cast<DevStatus>(result)));
                            // Another device of the listing, when the run works on SIM0001.
                            run.upgradeNeeded = true;
                            run.curDev.serial = L"SIM0001";
                            for (bool needs : {false, true}) {
                                for (DevStatus note :
                                     {DeviceListed, Updated, VersionUnknown, NotTaken, LeftInBootloader}) {
                                    ListedDevice other{L"SIM0002", L"51a0", Runtime, L"1.0.0", needs};
                                    other.note = note;
                                    add(deviceResult(run, other, static_cast<DevStatus>(result)));
                                }
                            }
                        }
    return results;
}

TEST_F(DeploymentGuide, ItsTableOfResultsListsEveryAnswerTheCodeGivesAndNoOther) {
    const std::set<std::string> guideSays = guideResults(guide);
    ASSERT_FALSE(guideSays.empty()) << "no table of results under \"### Results\"";
    const std::set<std::string> codeGives = codeResults();
    std::string missing, unknown;
    for (const std::string& answer : codeGives) {
        if (guideSays.count(answer) == 0) missing += "  " + answer + "\n";
    }
    for (const std::string& answer : guideSays) {
        if (codeGives.count(answer) == 0) unknown += "  " + answer + "\n";
    }
    EXPECT_TRUE(missing.empty()) << "answers the code gives that the guide's table does not list:\n" << missing;
    EXPECT_TRUE(unknown.empty()) << "rows of the guide's table that the code never gives:\n" << unknown;
}

}  // namespace
