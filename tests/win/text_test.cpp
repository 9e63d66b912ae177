// Code-page conversions through the calling thread's ANSI code page.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/platform.h"

namespace {

constexpr LCID kEnglishUs = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);    // 1252
constexpr LCID kRussian = MAKELCID(MAKELANGID(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA), SORT_DEFAULT);  // 1251

// Runs the test under a chosen thread locale and puts the old one back.
class ThreadLocale : public ::testing::Test {
protected:
    void TearDown() override { SetThreadLocale(saved_); }
    void use(LCID locale) { ASSERT_TRUE(SetThreadLocale(locale)); }

private:
    LCID saved_ = GetThreadLocale();
};

TEST_F(ThreadLocale, Windows1252RoundTrips) {
    use(kEnglishUs);
    const struct {
        std::string ansi;
        std::wstring wide;
    } cases[] = {
        {"", L""},
        {"SIM0001", L"SIM0001"},
        {"caf\xE9", L"caf\u00E9"},
        {"\x80 \x9F \xFF", L"\u20AC \u0178 \u00FF"},
        {"fwversion=1.0.0\r\n", L"fwversion=1.0.0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ansi);
        EXPECT_EQ(platform::ansiToWide(c.ansi.data(), c.ansi.size()), c.wide);
        EXPECT_EQ(platform::wideToAnsi(c.wide), c.ansi);
    }
}

TEST_F(ThreadLocale, DecodesOnlyTheGivenBytes) {
    use(kEnglishUs);
    const char text[] = "ab\0cd";
    EXPECT_EQ(platform::ansiToWide(text, 2), L"ab");
    EXPECT_EQ(platform::ansiToWide(text, 5), std::wstring(L"ab\0cd", 5));
}

// Without flags the system first tries a close fit, and only then writes the
// default character; the fake world writes '?' for everything above 255.
TEST_F(ThreadLocale, UnmappedCharactersBecomeAFitOrTheDefaultCharacter) {
    use(kEnglishUs);
    const struct {
        std::wstring wide;
        std::string ansi;
    } cases[] = {
        {L"\u0416", "?"},
        {L"v\u4E2D1.2", "v?1.2"},
        {L"\uFF11.\uFF12", "1.2"},  // full-width digits
        {L"\u0100", "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ansi);
        EXPECT_EQ(platform::wideToAnsi(c.wide), c.ansi);
    }
}

// The thread's code page is the one used, not the process's.
TEST_F(ThreadLocale, FollowsTheThreadLocale) {
    use(kRussian);
    EXPECT_EQ(platform::ansiToWide("\xE9", 1), L"\u0439");
    EXPECT_EQ(platform::wideToAnsi(L"\u0439"), "\xE9");
    EXPECT_EQ(platform::wideToAnsi(L"\u00E9"), "e") << "1251 maps e-acute to its best fit";
}

}  // namespace
