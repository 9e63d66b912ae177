/*
 * Tests how the target version is read from a package path, and how version texts are split and
 * compared. getVersionFromFile is checked case by case for its result, the targetVersion it leaves
 * and the event records it writes. A separate check runs thousands of random strings through both
 * std::regex and matchPackagePattern to show the two agree. The fixed seed keeps every run's
 * strings the same.
 */
#include <random>
#include <regex>

#include "engine/update_device.h"
#include "eventlog/event_log.h"
#include "packages/version.h"
#include "test_support.h"

namespace {

using VersionTest = FakeWorldTest;

TEST_F(VersionTest, ReadsTheTargetVersionFromThePackagePath) {
    struct Case {
        const wchar_t* path;
        int32_t result;
        const wchar_t* version;  // targetVersion afterwards ("old" when unchanged)
    };
    // Every case that matches has the lowercase prefix and then "dfu". The capture starts after
    // the first prefix and runs greedily to the last "dfu" before a line end, so a second prefix
    // or a ".dfu" folder ends up inside the version.
    const Case cases[] = {
        {L"C:\\Tools\\orvo-vantorz48-1.4.2.dfu", 1, L"1.4.2"},
        {L"C:\\Tools\\orvo-vantorz48-1.4.2.dfu.bak", 1, L"1.4.2"},
        {L"C:\\Tools\\orvo-vantorz48-1.4.2_dfu", 1, L"1.4.2"},
        {L"C:\\Tools\\orvo-vantorz48-.dfu", 1, L""},
        {L"C:\\Tools\\Orvo-Vantorz48-1.4.2.dfu", -1, L"old"},
        {L"C:\\Tools\\orvo-vantorz48-dfu", -1, L"old"},
        {L"D:\\orvo-vantorz48-x\\orvo-vantorz48-2.0.dfu", 1, L"x\\orvo-vantorz48-2.0"},
        {L"C:\\orvo-vantorz48-1\n.dfu", -1, L"old"},  // '.' never matches a line end
        {L"C:\\orvo-vantorz48-1.dfu\\orvo-vantorz48-2.dfu", 1, L"1.dfu\\orvo-vantorz48-2"},
    };
    for (const Case& c : cases) {
        world().records.clear();
        UpdateDevice device;
        device.targetVersion = L"old";
        EXPECT_EQ(device.getVersionFromFile(c.path), c.result) << c.path;
        EXPECT_EQ(device.targetVersion, c.version) << c.path;
        // A match writes exactly one Information record. Its text is "get targetVersion is " plus
        // the version and a "!".
        if (c.result == 1) {
            EXPECT_EQ(texts(), Texts{L"get targetVersion is " + std::wstring(c.version) + L"!"});
            EXPECT_EQ(world().records[0].type, code(EventType::Information));
        } else {
            // A failed match leaves targetVersion as it was and logs nothing.
            EXPECT_TRUE(world().records.empty()) << c.path;
        }
    }
}

TEST_F(VersionTest, MatcherAgreesWithTheRegularExpression) {
    // The dot before "dfu" is not escaped, which is why "_dfu" matches and "\n" does not.
    // regex_search takes the leftmost match with a greedy capture, and the matcher must reproduce
    // both.
    const std::regex pattern("orvo-vantorz48-(.*).dfu");
    std::mt19937 random(1234);
    const std::string pieces[] = {"orvo-vantorz48-", "dfu", ".", "1", "\\", "\n", "\r", "x", "-", "d"};
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        int count = static_cast<int>(random() % 8);
        for (int j = 0; j < count; ++j) text += pieces[random() % std::size(pieces)];
        std::smatch match;
        bool expected = std::regex_search(text, match, pattern);
        std::string captured;
        ASSERT_EQ(matchPackagePattern(text, captured), expected) << text;
        if (expected) {
            // Agreeing on whether there is a match is not enough; the captured text must be
            // identical too.
            ASSERT_EQ(captured, match[1].str()) << text;
        }
    }
}

// The first path has no prefix and fails. The second shows the capture is not cut short, keeping
// all 32740 digits.
TEST_F(VersionTest, LongestPathDoesNotCrash) {
    UpdateDevice device;
    std::wstring path = L"C:\\" + std::wstring(32760, L'a') + L".dfu";
    EXPECT_EQ(device.getVersionFromFile(path), -1);
    path = L"C:\\orvo-vantorz48-" + std::wstring(32740, L'1') + L".dfu";
    EXPECT_EQ(device.getVersionFromFile(path), 1);
    EXPECT_EQ(device.targetVersion.size(), 32740u);
}

// Text is split at '.' and '-', and each piece gives its leading number. Leading spaces and '+'
// are skipped. An empty or non-numeric piece gives 0, a single trailing empty piece is dropped,
// and values too large for the type stop at 2147483647.
TEST(ParseVersion, SplitsAtDotsAndDashes) {
    struct Case {
        const wchar_t* text;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {L"1.4.2", {1, 4, 2}},
        {L" 3. 4", {3, 4}},
        {L"+5.1", {5, 1}},
        {L"1-2.3", {1, 2, 3}},
        {L"1.2.", {1, 2}},
        {L"", {}},
        {L"7b.2 beta", {7, 2}},
        // Beyond the limits of a version text: never a failure.
        {L"1..2", {1, 0, 2}},
        {L".1", {0, 1}},
        {L"beta", {0}},
        {L"1.2.rc1", {1, 2, 0}},
        {L"1.99999999999", {1, 2147483647}},
        {L"2147483648", {2147483647}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseVersion(c.text), c.expected) << c.text;
}

// Components are compared as numbers, so "1.10" is not lower than "1.9" and "01" equals "1". When
// one text is a prefix of the other, the shorter one is lower, but "1.2." equals "1.2". Large
// values saturate, so "99999999999" equals "2147483647".
TEST(IsVersionLower, ComparesComponentsAsNumbers) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool lower;
    };
    const Case cases[] = {
        {L"1.2.3", L"1.2.4", true},
        {L"1.10", L"1.9", false},
        {L"1.2", L"1.2.0", true},
        {L"1.2.0", L"1.2", false},
        {L"1.2", L"1.2", false},
        {L"01.2", L"1.2", false},
        {L"1-2", L"1.3", true},
        {L"1.2.", L"1.2", false},
        {L"", L"1", true},
        {L"1", L"", false},
        {L"beta", L"1", true},
        {L"1.x", L"1.0", false},
        {L"99999999999", L"2147483647", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isVersionLower(c.a, c.b), c.lower) << c.a << L" < " << c.b;
}

}  // namespace
