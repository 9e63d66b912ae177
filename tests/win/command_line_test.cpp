// The DFU tool's command lines as the receiving side splits them: through
// CommandLineToArgvW, and through the C runtime of a real started tool.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/dfu_commands.h"
#include "platform/platform.h"
#include "tool_start.h"
#include "win_test_support.h"

namespace {

// Returns the arguments as CommandLineToArgvW splits them, or an empty list if it fails, so a
// failed split cannot pass for a right one. The array comes from one allocation, so LocalFree is
// called once, after every argument has been copied out.
std::vector<std::wstring> splitBySystem(const std::wstring& commandLine) {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(commandLine.c_str(), &count);
    std::vector<std::wstring> arguments;
    if (argv == nullptr) return arguments;
    for (int i = 0; i < count; ++i) arguments.emplace_back(argv[i]);
    LocalFree(argv);
    return arguments;
}

// Serials a device could report, chosen to break naive quoting.
std::vector<std::wstring> hostileSerials() {
    // Each serial tests one quoting rule: an empty or blank-only serial must still be an argument,
    // blanks and tabs must not split it, and embedded quotes must not end it. Backslashes count
    // only when a quote follows them, so serials ending in backslashes sit just before the closing
    // quote that a quoted argument needs. The last serial puts 150 backslashes straight before 150
    // quotes.
    return {
        L"SIM0001",
        L"",
        L" ",
        L"  two  blanks  ",
        L"-D x",
        L"a\"b",
        L"\"",
        L"\"\"",
        L"ab\\\\",
        L"a b\\",
        L"a b\\\\",
        L"\\\"",
        L"a\\\\\"b c",
        L"\\\\server\\share",
        L"a\tb",
        L"\t",
        std::wstring(300, L'S'),
        std::wstring(150, L'\\') + L" " + std::wstring(150, L'"'),
    };
}

// A folder with blanks and parentheses, ending in a backslash so that kDir + L"dfu-util.exe" is
// the tool's full path.
const std::wstring kDir = L"C:\\Program Files\\Orvo Z48 (x86)\\";

// The detach and the download command, each a row: the arguments before and
// after the serial as the system splits them.
struct SerialCommand {
    const char* name;
    // Builds the whole command line for one serial, so each row calls the real argument builder
    // and joinCommandLine.
    std::wstring (*commandLine)(const std::wstring& serial);
    std::vector<std::wstring> before;
    std::vector<std::wstring> after;
    // Lets gtest print a row by its name instead of dumping the struct's bytes.
    friend void PrintTo(const SerialCommand& command, std::ostream* out) { *out << command.name; }
};
const std::wstring kPackage = L"orvo-vantorz48-1.2.0.dfu";
const SerialCommand kSerialCommands[] = {
    {"Detach",
     [](const std::wstring& serial) { return joinCommandLine(detachArguments(kDir, L"51a0", serial, 1)); },
     {kDir + L"dfu-util.exe", L"-d", L"7c3b:51a0,7c3b:51a1", L"-S"},
     {L"-c", L"1", L"-e", L"-f", L"-P"}},
    {"Download",
     [](const std::wstring& serial) {
         // The package path is kDir + kPackage and has blanks too; the row's after list expects it
         // as one argument after -D.
         return joinCommandLine(downloadArguments(kDir, L"51a2", serial, kPackage));
     },
     {kDir + L"dfu-util.exe", L"-d", L"7c3b:51a2,7c3b:51a1", L"-S"},
     {L"-D", kDir + kPackage, L"-f", L"-P"}},
};

// The serial (and the download's package) is exactly one argument of each.
class SerialOfACommand : public testing::TestWithParam<SerialCommand> {};

TEST_P(SerialOfACommand, IsExactlyOneArgument) {
    const SerialCommand& command = GetParam();
    for (const std::wstring& serial : hostileSerials()) {
        SCOPED_TRACE(wintest::toUtf8(serial));
        // The expected list is the row's before, then the serial, then its after. A serial split
        // in two, or merged with a neighbour, changes the count and the test fails.
        std::vector<std::wstring> expected = command.before;
        expected.push_back(serial);
        expected.insert(expected.end(), command.after.begin(), command.after.end());
        EXPECT_EQ(splitBySystem(command.commandLine(serial)), expected);
    }
}

// The name generator uses the row's name ("Detach", "Download"). Both are plain alphanumeric,
// which gtest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(CommandLines, SerialOfACommand, testing::ValuesIn(kSerialCommands),
                         [](const testing::TestParamInfo<SerialCommand>& info) { return info.param.name; });

TEST(CommandLines, ToolPathWithBlanksIsTheProgramName) {
    // Each folder's first token is split as the program name: a plain blank, kDir's blanks and
    // parentheses, and a tab.
    for (const std::wstring& dir : {std::wstring(L"C:\\a b\\"), kDir, std::wstring(L"C:\\tab\there\\")}) {
        SCOPED_TRACE(wintest::toUtf8(dir));
        std::vector<std::wstring> listing = splitBySystem(joinCommandLine(listArguments(dir)));
        EXPECT_EQ(listing, (std::vector<std::wstring>{dir + L"dfu-util.exe", L"-l"}));
    }
}

// The started tool reads its arguments with its own C runtime; it must see the
// serial the same way.
TEST(CommandLines, StartedToolReceivesTheSerialUnchanged) {
    // The temporary folder's name has a blank, so the tool path that detachArguments builds from
    // it needs quoting too.
    wintest::TempDir dir(L"z48 args");
    ASSERT_TRUE(wintest::copyHelper(L"stand_in_tool.exe", dir / L"dfu-util.exe"));
    // The "args" config makes the tool print the arguments that the loop below parses.
    ASSERT_TRUE(wintest::writeFileBytes(dir / L"stand_in.cfg", "args\n"));
    for (const std::wstring& serial : hostileSerials()) {
        SCOPED_TRACE(wintest::toUtf8(serial));
        std::wstring commandLine = joinCommandLine(detachArguments(dir.path(), L"51a0", serial, 1));
        platform::UniqueHandle readEnd, writeEnd;
        ASSERT_EQ(platform::createPipe(readEnd, writeEnd), 0u);
        platform::ToolJob job;
        ASSERT_EQ(wintest::startToolOnceMoreOnWineFailure(commandLine, writeEnd.get(), 30000, job), 0u);
        // Our copy of the write end is closed once the tool holds its own. The pipe then breaks
        // when the tool exits, and readFile returns non-zero, which ends the read loop; otherwise
        // the read would wait on our own handle.
        writeEnd.reset();
        std::string output;
        char buffer[4096];
        uint32_t count = 0;
        while (platform::readFile(readEnd.get(), buffer, 4095, count) == 0) output.append(buffer, count);

        std::vector<std::wstring> received;
        std::size_t begin = 0;
        for (std::size_t end; (end = output.find('\n', begin)) != std::string::npos; begin = end + 1) {
            std::wstring argument;
            // Each output line is read as groups of four hex digits, each one UTF-16 unit. An
            // empty line gives an empty argument, which the empty serial needs.
            for (std::size_t i = begin; i + 4 <= end; i += 4) {
                argument += static_cast<wchar_t>(std::stoul(output.substr(i, 4), nullptr, 16));
            }
            received.push_back(argument);
        }
        // argv[0] is not in the parsed output, so the list starts at -d.
        std::vector<std::wstring> expected = {
            L"-d", L"7c3b:51a0,7c3b:51a1", L"-S", serial, L"-c", L"1", L"-e", L"-f", L"-P"};
        EXPECT_EQ(received, expected);
    }
}

}  // namespace
