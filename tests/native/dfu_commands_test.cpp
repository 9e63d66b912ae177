/*
 * Checks how the tool's command lines are built: the listing, detach and download argument lists,
 * and the quoting that joins them into one line. The tool's path is always quoted. Other
 * arguments, such as serials, are quoted when a blank, a tab, a quote or emptiness needs it.
 * Backslashes are doubled only where they come before a quote or the closing quote.
 */
#include <gtest/gtest.h>

#include "engine/dfu_commands.h"

namespace {

TEST(DfuCommands, QuoteToolPathAndKeepOrdinarySerialsBare) {
    struct Case {
        const char* name;
        Arguments arguments;
        const wchar_t* line;
    };
    // Each case runs a builder through joinCommandLine. The detach puts the given product and 51a1
    // in its -d list, and the configuration goes in as written, -5 included.
    const Case cases[] = {
        {"listing", listArguments(L"C:\\Svc\\"), L"\"C:\\Svc\\dfu-util.exe\" -l"},
        {"detach", detachArguments(L"C:\\Svc\\", L"51a0", L"ABC123", 1),
         L"\"C:\\Svc\\dfu-util.exe\" -d 7c3b:51a0,7c3b:51a1 -S ABC123 -c 1 -e -f -P"},
        {"download of the variant from a folder with a blank",
         downloadArguments(L"C:\\a b\\", L"51a2", L"SIM0001", L"orvo-vantorz48-1.2.0.dfu"),
         L"\"C:\\a b\\dfu-util.exe\" -d 7c3b:51a2,7c3b:51a1 -S SIM0001 -D "
         L"\"C:\\a b\\orvo-vantorz48-1.2.0.dfu\" -f -P"},
        {"detach with a negative configuration", detachArguments(L"C:\\Svc\\", L"51a0", L"X", -5),
         L"\"C:\\Svc\\dfu-util.exe\" -d 7c3b:51a0,7c3b:51a1 -S X -c -5 -e -f -P"},
    };
    for (const Case& c : cases) EXPECT_EQ(joinCommandLine(c.arguments), c.line) << c.name;
}

TEST(DfuCommands, SerialIsAlwaysExactlyOneArgument) {
    struct Case {
        const wchar_t* serial;
        const wchar_t* quoted;
    };
    // A backslash with no blank stays bare. Once quoted, a\"b c becomes a, three backslashes, then
    // the quote: its one backslash is doubled and the quote escaped. A trailing backslash before
    // the closing quote is doubled.
    const Case cases[] = {
        {L"AB12", L"AB12"},
        {L"", L"\"\""},
        {L"a b", L"\"a b\""},
        {L"-D x", L"\"-D x\""},
        {L"a\tb", L"\"a\tb\""},
        {L"a\"b", L"\"a\\\"b\""},
        {L"a\\b", L"a\\b"},
        {L"a b\\", L"\"a b\\\\\""},
        {L"a\\\"b c", L"\"a\\\\\\\"b c\""},
        {L"ab\\\\", L"ab\\\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(quoteArgument(c.serial), c.quoted) << c.serial;
}

TEST(DfuCommands, PathsAreQuotedAlwaysOtherArgumentsWhenTheyNeedIt) {
    EXPECT_EQ(
        joinCommandLine({{L"C:\\Svc\\dfu-util.exe", true}, {L"-S"}, {L"A B"}, {L"x"}, {L"C:\\dir\\", true}}),
        L"\"C:\\Svc\\dfu-util.exe\" -S \"A B\" x \"C:\\dir\\\\\"");
    // The second argument forces quotes even on text that needs none, as joinCommandLine does for
    // its path entries.
    EXPECT_EQ(quoteArgument(L"plain", true), L"\"plain\"");
    EXPECT_EQ(joinCommandLine({}), L"");
}

}  // namespace
