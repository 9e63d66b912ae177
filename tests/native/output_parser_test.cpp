/*
 * Feeds transcripts straight to parseToolOutput, without running the tool. In Listing mode every
 * line after the first is looked at for the 7c3b vendor and a known product, a mode word, and the
 * fields read by getFieldValue (active=, fwversion=, cfg=, serial=). These set curDev, runtimePid
 * and upgradeNeeded against targetVersion 1.2.0. In Download mode, with the device already in Dfu,
 * the transcript sets devStatus instead. parsed() builds a new record for each case, so no state
 * is shared between cases.
 */
#include "engine/update_device.h"
#include "eventlog/event_log.h"
#include "test_support.h"

namespace {

class OutputParserTest : public FakeWorldTest {
protected:
    void SetUp() override {
        FakeWorldTest::SetUp();
        device.targetVersion = L"1.2.0";
    }
    // Parses a banner followed by `line` as a listing.
    void list(const std::wstring& line) {
        // The banner fills the first line, which the parser never examines.
        device.parseToolOutput(L"banner\n" + line + L"\n", ParseMode::Listing);
    }

    // Parses `output` with a device record of its own, as a pass starts it with
    // the package at 1.2.0 and the device in `before`.
    static UpdateDevice parsed(const std::wstring& output, ParseMode mode = ParseMode::Listing,
                               DevMode before = NoDevice) {
        UpdateDevice fresh;
        fresh.targetVersion = L"1.2.0";
        // The mode before parsing decides how Download output is read: only a device in Dfu has
        // its download result taken.
        fresh.curDev.mode = before;
        fresh.parseToolOutput(output, mode);
        return fresh;
    }

    UpdateDevice device;
};

// A Runtime device on product 51a0 with 1.0.0, older than the package, plus cfg and serial values.
const std::wstring kOlder = L"dev 7c3b:51a0 Runtime, fwversion=1.0.0, cfg=2, serial=AB12";

TEST_F(OutputParserTest, OlderRuntimeDeviceNeedsThePackage) {
    list(kOlder);
    EXPECT_EQ(device.curDev.mode, Runtime);
    EXPECT_EQ(device.curDev.version, L"1.0.0");
    EXPECT_TRUE(device.upgradeNeeded);
    EXPECT_EQ(device.curDev.cfg, 2);
    EXPECT_EQ(device.curDev.serial, L"AB12");
    EXPECT_EQ(std::wstring(device.runtimePid), L"51a0");
    EXPECT_EQ(texts(), Texts{L"curDev.version is 1.0.0 targetVersion is 1.2.0"});
}

TEST_F(OutputParserTest, LinesThatChangeNothing) {
    // Each line is rejected for one reason: active=0, a mode word at position 0, no mode word, the
    // unknown product 51a3, or upper-case hex.
    const std::wstring lines[] = {
        kOlder + L", active=0",
        L"Runtime 7c3b:51a0 fwversion=1.0.0",  // mode word only at the first character
        L"dev 7c3b:51a0 fwversion=1.0.0",      // no mode word
        L"dev 7c3b:51a3 Runtime, fwversion=1.0.0",
        L"dev 7C3B:51A0 Runtime, fwversion=1.0.0",
    };
    for (const std::wstring& line : lines) {
        UpdateDevice fresh = parsed(L"banner\n" + line);
        EXPECT_EQ(fresh.curDev.mode, NoDevice) << line;
        EXPECT_FALSE(fresh.upgradeNeeded) << line;
    }
    // The first line is never examined, nor is anything of an output without a second line.
    const std::wstring outputs[] = {kOlder, kOlder + L"\n", L"", L"\n\n\n"};
    for (const std::wstring& output : outputs) EXPECT_EQ(parsed(output).curDev.mode, NoDevice) << output;
}

TEST_F(OutputParserTest, ActiveValueMustBeExactlyZero) {
    // The value must be exactly "0". "0\r" keeps its carriage return, so it isn't "0". In the
    // third line the search for "active=" first hits "inactive=1" and reads "1", so the line
    // counts even with active=0 after it.
    const std::pair<std::wstring, bool> cases[] = {
        {kOlder + L", active=0\r", true},  // the carriage return belongs to the value
        {kOlder + L", active=1", true},
        {L"dev 7c3b:51a0 Runtime, inactive=1, active=0, fwversion=1.0.0", true},
        {kOlder + L", active=0", false},
    };
    for (const auto& [line, active] : cases) {
        EXPECT_EQ(parsed(L"banner\n" + line).curDev.mode == Runtime, active) << line;
    }
}

// The listed version against the package's 1.2.0: only an older one needs
// the package; a line without a version needs nothing and says nothing.
TEST_F(OutputParserTest, VersionDecidesTheNeed) {
    struct Case {
        const wchar_t* field;  // what follows "fwversion="
        bool needed;
        Texts records;
    };
    // Empty, quoted-empty and blank versions still list the device as Runtime, but nothing is
    // compared or recorded.
    const Case cases[] = {
        {L"1.0.0", true, {L"curDev.version is 1.0.0 targetVersion is 1.2.0"}},
        {L"1.2.0",
         false,
         {L"curDev.version is 1.2.0 targetVersion is 1.2.0", L"The device is running same or newer version"}},
        {L"", false, {}},
        {L"\"\"", false, {}},
        {L"  ", false, {}},
    };
    for (const Case& c : cases) {
        world().records.clear();
        UpdateDevice fresh =
            parsed(L"banner\ndev 7c3b:51a0 Runtime, cfg=2, serial=AB12, fwversion=" + std::wstring(c.field));
        EXPECT_EQ(fresh.curDev.mode, Runtime) << c.field;
        EXPECT_EQ(fresh.upgradeNeeded, c.needed) << c.field;
        EXPECT_EQ(texts(), c.records) << c.field;
        // The serial is stored only when this line needs the package. A line with no version or
        // the same version leaves it empty.
        EXPECT_EQ(fresh.curDev.serial, c.needed ? L"AB12" : L"") << c.field;
    }
}

TEST_F(OutputParserTest, ModeWords) {
    // A line with both words is taken as Runtime.
    list(L"dev 7c3b:51a1 DFU, fwversion=1.0.0");
    EXPECT_EQ(device.curDev.mode, Dfu);
    list(L"dev 7c3b:51a1 Runtime DFU, fwversion=1.0.0");
    EXPECT_EQ(device.curDev.mode, Runtime);
}

TEST_F(OutputParserTest, VariantSetsRuntimePidEvenOnAnIgnoredLine) {
    // The line is ignored because of active=0, yet its product has already set runtimePid.
    list(L"dev 7c3b:51a2 Runtime, active=0");
    EXPECT_EQ(std::wstring(device.runtimePid), L"51a2");
    EXPECT_EQ(device.curDev.mode, NoDevice);
    list(kOlder);  // never set back
    EXPECT_EQ(std::wstring(device.runtimePid), L"51a2");
}

TEST_F(OutputParserTest, QuotesAndWhiteSpaceInValues) {
    // cfg " 7x" becomes 7: the leading blank is skipped and reading stops at 'x'. The serial loses
    // its quotes and the blanks around its text.
    list(L"dev 7c3b:51a0 Runtime, fwversion=1.0.0, cfg= 7x, serial=\" AB 12 \"");
    EXPECT_EQ(device.curDev.serial, L"AB 12");
    EXPECT_EQ(device.curDev.cfg, 7);

    // Ends trimmed before the quotes go: one blank stays, and it still equals 1.2.0.
    world().records.clear();
    UpdateDevice same = parsed(L"banner\ndev 7c3b:51a0 Runtime, fwversion=\" 1.2.0\", cfg=1");
    // Inside the quotes the blank stays. The record shows two spaces: one from its format, one
    // from the value.
    EXPECT_EQ(same.curDev.version, L" 1.2.0");
    EXPECT_FALSE(same.upgradeNeeded);
    EXPECT_EQ(texts(), (Texts{L"curDev.version is  1.2.0 targetVersion is 1.2.0",
                              L"The device is running same or newer version"}));
}

TEST_F(OutputParserTest, CfgValues) {
    // Read like strtol into int32: an optional sign, digits up to the first non-digit, 0 when none
    // is found, and clamped at the int32 limits.
    const std::pair<const wchar_t*, int32_t> cases[] = {
        {L"abc", 0},
        {L" 7x", 7},
        {L"-3", -3},
        {L"+4", 4},
        {L"99999999999", 2147483647},
        {L"-99999999999", -2147483647 - 1},
    };
    for (const auto& [value, cfg] : cases) {
        // fwversion=1.0 is older than 1.2.0, so the line is taken and its cfg stored.
        EXPECT_EQ(parsed(L"b\ndev 7c3b:51a0 Runtime, fwversion=1.0, cfg=" + std::wstring(value)).curDev.cfg,
                  cfg)
            << value;
    }
}

TEST_F(OutputParserTest, SameVersionAndForcedUpgrade) {
    list(L"dev 7c3b:51a0 Runtime, fwversion=1.2.0, cfg=2, serial=AB12");
    EXPECT_FALSE(device.upgradeNeeded);
    EXPECT_EQ(device.curDev.serial, L"");
    EXPECT_EQ(texts(), (Texts{L"curDev.version is 1.2.0 targetVersion is 1.2.0",
                              L"The device is running same or newer version"}));

    UpdateDevice forced;
    // forceUpgrade needs no version. upgradeNeeded is set, cfg and serial are stored, and no
    // comparison is recorded.
    forced.forceUpgrade = true;
    world().records.clear();
    forced.parseToolOutput(L"b\ndev 7c3b:51a0 Runtime, cfg=3, serial=S", ParseMode::Listing);
    EXPECT_TRUE(forced.upgradeNeeded);
    EXPECT_EQ(forced.curDev.cfg, 3);
    EXPECT_EQ(forced.curDev.serial, L"S");
    EXPECT_TRUE(world().records.empty());
}

TEST_F(OutputParserTest, LaterLinesAddUp) {
    // The second line, at 1.3, is newer than 1.2.0. It replaces mode and version but not cfg or
    // serial, and upgradeNeeded stays set from the first line.
    device.parseToolOutput(L"banner\n" + kOlder + L"\ndev 7c3b:51a1 DFU, fwversion=1.3, cfg=9, serial=ZZ\n",
                           ParseMode::Listing);
    EXPECT_TRUE(device.upgradeNeeded);
    EXPECT_EQ(device.curDev.mode, Dfu);
    EXPECT_EQ(device.curDev.version, L"1.3");
    EXPECT_EQ(device.curDev.cfg, 2);
    EXPECT_EQ(device.curDev.serial, L"AB12");
}

TEST_F(OutputParserTest, DownloadTranscripts) {
    struct Case {
        std::wstring transcript;
        int32_t devStatus;
    };
    // Outcomes: a result line after the banner gives Done, an error state gives Failed, other text
    // gives Failed, and nothing after the first line gives Unavailable. CRLF line ends and blank
    // lines don't change the result.
    const Case cases[] = {
        {L"banner\nDownloading\nDone!\n", Done},
        {L"banner\nstate(10) = error\nDone!\n", Failed},
        {L"banner\nsomething\n", Failed},
        {L"banner\n", Unavailable},
        {L"Done!\n", Unavailable},
        {L"banner\r\nDownloading\r\nDone!\r\n", Done},
        {L"banner\n\n\nDone! state(10)\n", Done},
    };
    for (const Case& c : cases) {
        UpdateDevice fresh = parsed(c.transcript, ParseMode::Download, Dfu);
        EXPECT_EQ(fresh.devStatus, c.devStatus) << c.transcript;
        EXPECT_EQ(fresh.curDev.mode, Dfu);
    }
    // Outside DFU mode a download transcript is read like a listing.
    UpdateDevice runtime = parsed(L"b\nDone!\n" + kOlder, ParseMode::Download, Runtime);
    EXPECT_EQ(runtime.devStatus, Unavailable);
    EXPECT_TRUE(runtime.upgradeNeeded);
}

TEST(GetFieldValue, TakesTextUpToTheNextComma) {
    const std::tuple<const wchar_t*, const wchar_t*, const wchar_t*> cases[] = {
        {L"a=1, cfg=2, serial=X", L"cfg=", L"2"},
        {L"a=1, serial=X\r", L"serial=", L"X\r"},
        {L"a=1", L"cfg=", L""},
        {L"inactive=1, active=0", L"active=", L"1"},
        {L"cfg=", L"cfg=", L""},
    };
    // Returns the text after the first occurrence of the key, up to the next comma, untrimmed. A
    // missing key or nothing after it gives "". The key may match inside a longer name, as
    // "inactive=" shows.
    for (const auto& [line, key, value] : cases) EXPECT_EQ(getFieldValue(line, key), value) << line;
}

}  // namespace
