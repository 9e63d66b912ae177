// The fleet policy as a run reads it from the registry: every value absent by
// default; typed values read as meant; and a value that is wrong in any way
// named in a warning and read the way that holds back.
#include <optional>
#include <string>
#include <vector>

#include "names/registry_keys.h"
#include "policy/digest_text.h"
#include "policy/fleet_policy.h"
#include "test_support.h"

namespace {

using Value = fake::RegistryKey::Value;

// Two well-formed digests used across the cases; a summary shows each one only by its first 8
// digits, BA7816BF and E3B0C442, so a case can tell them apart.
const std::wstring kDigestA = L"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
const std::wstring kDigestB = L"E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855";

// A number-typed value, used where a case needs a DWORD. For example, dword(2) is a PauseUpdates
// that is neither 0 nor 1, and dword(1) under BlockedFirmware is a value of the wrong type.
Value dword(uint32_t number) { return Value{L"", number, true}; }
Value text(const std::wstring& text) { return Value{text}; }
// A value that carries only a type code and no data. ofType(3), ofType(99) and ofType(11) probe
// the binary type, a type without a name and the QWORD type, and each warning names that type.
Value ofType(uint32_t type) {
    Value value;
    value.otherType = type;
    return value;
}
// The type is set through ofType before the entries are moved in, so every list the cases build
// carries the multi-string type that ApprovedFirmware, BlockedFirmware and ExcludedDevices expect.
Value list(std::vector<std::wstring> entries) {
    Value value = ofType(platform::kRegistryTexts);
    value.texts = std::move(entries);
    return value;
}
// Makes count copies of one entry, to probe the 1000-entry limit from both sides: 1000 copies are
// read and 1001 are refused.
std::vector<std::wstring> many(std::size_t count, const std::wstring& entry) {
    return std::vector<std::wstring>(count, entry);
}

// What a policy holds back, in short: each digest by its first 8 digits.
std::wstring summary(const FleetPolicy& policy) {
    std::wstring text;
    // The separator is added only once text is non-empty, so the first part has none. For example,
    // paused then approved gives "paused; approved BA7816BF".
    auto part = [&text](const std::wstring& what) { text += (text.empty() ? L"" : L"; ") + what; };
    // Digits come from digestText of the parsed digest, not from the registry text. That is why
    // lowerA, read from lower case with blanks around it, is shown as BA7816BF.
    auto digests = [](const wchar_t* name, const std::vector<platform::Sha256Digest>& list) {
        std::wstring what = name;
        for (const auto& digest : list) what += L" " + digestText(digest).substr(0, 8);
        return what;
    };
    if (policy.paused) part(L"paused");
    // approved is optional. Absent means no approval list is in force. Present but empty is what a
    // bad ApprovedFirmware reads as, and it is shown as "approved none" so that case differs from
    // "nothing held".
    if (policy.approved)
        part(policy.approved->empty() ? L"approved none" : digests(L"approved", *policy.approved));
    if (!policy.blocked.empty()) part(digests(L"blocked", policy.blocked));
    if (policy.blockAll) part(L"blocked all");
    // The part is built every time but added only when at least one serial is held.
    std::wstring excluded = L"excluded";
    for (const std::wstring& serial : policy.excluded) excluded += L" " + serial;
    if (!policy.excluded.empty()) part(excluded);
    if (policy.excludeAll) part(L"excluded all");
    // A default policy holds nothing, and it is shown this way so that the "no policy" case has a
    // summary to compare.
    return text.empty() ? L"nothing held" : text;
}

// One registry picture and what reading it must give. The values are written under the policy key
// in the order listed, held is compared with summary(), and warnings is compared with the record
// texts in order.
struct PolicyCase {
    const char* what;
    std::vector<std::pair<const wchar_t*, Value>> values;
    std::wstring held;  // the summary
    Texts warnings;
};

TEST(FleetPolicy, EachValueReadAsMeantOrHeldBackWithAWarning) {
    // Lower-case digits with two spaces before them and a tab after, so the case shows that
    // reading trims blanks and accepts either letter case.
    const std::wstring lowerA = L"  ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\t";
    std::wstring thousandA = L"approved";
    // The expected summary for 1000 copies of kDigestA: every copy is kept as it is, so 1000
    // entries sit within the limit and are not merged into one.
    for (int i = 0; i < 1000; ++i) thousandA += L" BA7816BF";
    // Across the cases, a wrong value always errs toward holding back. A bad PauseUpdates pauses,
    // a bad ApprovedFirmware approves none, a bad entry in BlockedFirmware blocks all, and a bad
    // ExcludedDevices excludes every device.
    const PolicyCase cases[] = {
        {"no policy", {}, L"nothing held", {}},
        {"paused", {{kPauseUpdatesValue, dword(1)}}, L"paused", {}},
        {"pause switched off", {{kPauseUpdatesValue, dword(0)}}, L"nothing held", {}},
        {"pause set to another number",
         {{kPauseUpdatesValue, dword(2)}},
         L"paused",
         {L"policy value PauseUpdates is 2, not 0 or 1: updates are paused"}},
        {"pause written as text",
         {{kPauseUpdatesValue, text(L"0")}},
         L"paused",
         {L"policy value PauseUpdates is of type REG_SZ, not REG_DWORD: updates are paused"}},
        {"approved digests, in either case and with blanks around",
         {{kApprovedFirmwareValue, list({lowerA, kDigestB})}},
         L"approved BA7816BF E3B0C442",
         {}},
        {"an approved entry that is no digest approves nothing; the others still do",
         {{kApprovedFirmwareValue, list({L"1.4.2", kDigestB})}},
         L"approved E3B0C442",
         {L"policy value ApprovedFirmware holds an entry that is no SHA-256 digest of 64 hexadecimal digits, "
          L"it "
          L"approves no package: 1.4.2"}},
        {"approved, but no valid digest",
         {{kApprovedFirmwareValue, list({kDigestA.substr(1)})}},
         L"approved none",
         {L"policy value ApprovedFirmware holds an entry that is no SHA-256 digest of 64 hexadecimal digits, "
          L"it "
          L"approves no package: " +
              kDigestA.substr(1),
          L"policy value ApprovedFirmware holds no valid digest: no package is approved"}},
        {"approved, an empty list",
         {{kApprovedFirmwareValue, list({L"  "})}},
         L"approved none",
         {L"policy value ApprovedFirmware holds no valid digest: no package is approved"}},
        {"approved written as one text",
         {{kApprovedFirmwareValue, text(kDigestA)}},
         L"approved none",
         {L"policy value ApprovedFirmware is of type REG_SZ, not REG_MULTI_SZ: no package is approved"}},
        {"approved, 1000 entries", {{kApprovedFirmwareValue, list(many(1000, kDigestA))}}, thousandA, {}},
        {"approved, 1001 entries",
         {{kApprovedFirmwareValue, list(many(1001, kDigestA))}},
         L"approved none",
         {L"policy value ApprovedFirmware holds more than 1000 entries: no package is approved"}},
        {"blocked digests",
         {{kBlockedFirmwareValue, list({kDigestB, lowerA})}},
         L"blocked E3B0C442 BA7816BF",
         {}},
        {"blocked, an empty list", {{kBlockedFirmwareValue, list({})}}, L"nothing held", {}},
        {"a blocked entry that is no digest: the package it meant cannot be told",
         {{kBlockedFirmwareValue, list({kDigestB, L"orvo-vantorz48-1.4.2.dfu"})}},
         L"blocked E3B0C442; blocked all",
         {L"policy value BlockedFirmware holds an entry that is no SHA-256 digest of 64 hexadecimal digits, "
          L"every "
          L"package is blocked: orvo-vantorz48-1.4.2.dfu"}},
        {"blocked as a number",
         {{kBlockedFirmwareValue, dword(1)}},
         L"blocked all",
         {L"policy value BlockedFirmware is of type REG_DWORD, not REG_MULTI_SZ: every package is blocked"}},
        {"blocked, 1001 entries",
         {{kBlockedFirmwareValue, list(many(1001, kDigestA))}},
         L"blocked all",
         {L"policy value BlockedFirmware holds more than 1000 entries: every package is blocked"}},
        {"excluded serials, blanks around them dropped, kept in upper case",
         {{kExcludedDevicesValue, list({L" sim0001 ", L"", L"AB-2"})}},
         L"excluded SIM0001 AB-2",
         {}},
        {"excluded as binary data",
         {{kExcludedDevicesValue, ofType(3)}},
         L"excluded all",
         {L"policy value ExcludedDevices is of type REG_BINARY, not REG_MULTI_SZ: every device is excluded"}},
        {"excluded of a type without a name",
         {{kExcludedDevicesValue, ofType(99)}},
         L"excluded all",
         {L"policy value ExcludedDevices is of type number 99, not REG_MULTI_SZ: every device is excluded"}},
        {"excluded, 1001 serials",
         {{kExcludedDevicesValue, list(many(1001, L"SIM0001"))}},
         L"excluded all",
         {L"policy value ExcludedDevices holds more than 1000 entries: every device is excluded"}},
        {"every value at once, each read in order",
         {{kPauseUpdatesValue, ofType(11)},
          {kApprovedFirmwareValue, list({kDigestA})},
          {kBlockedFirmwareValue, list({L"x"})},
          {kExcludedDevicesValue, list({L"SIM0001"})}},
         L"paused; approved BA7816BF; blocked all; excluded SIM0001",
         {L"policy value PauseUpdates is of type REG_QWORD, not REG_DWORD: updates are paused",
          L"policy value BlockedFirmware holds an entry that is no SHA-256 digest of 64 hexadecimal digits, "
          L"every "
          L"package is blocked: x"}},
    };
    for (const PolicyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty registry and no records, so no value or warning from an
        // earlier case reaches the next.
        fake::world().reset();
        // Values of the product's own key are no policy.
        fake::world().setRegistryValue(kProductKey, kPauseUpdatesValue, dword(1));
        for (const auto& [name, value] : c.values) fake::world().setRegistryValue(kPolicyKey, name, value);

        FleetPolicy policy = readFleetPolicy();
        EXPECT_EQ(summary(policy), c.held);
        // The warnings are compared as an ordered list. The "every value at once" case fixes the
        // reading order: PauseUpdates, ApprovedFirmware, BlockedFirmware, ExcludedDevices.
        EXPECT_EQ(fake::world().recordTexts(), c.warnings);
        // Every record a policy read writes must be a warning from the service's own event source,
        // never an error.
        for (const fake::Record& record : fake::world().records) {
            EXPECT_EQ(record.type, code(EventType::Warning));
            EXPECT_EQ(record.source, L"Z48UpgradeProcess");
        }
    }
}

TEST(FleetPolicy, AValueThatCannotBeReadHoldsBack) {
    const struct {
        int skip;  // the values are read in this order
        const wchar_t* warning;
        // Points to the flag that must end up true after the failure. It is nullptr for
        // ApprovedFirmware, whose holding back shows as an empty approved list instead.
        bool FleetPolicy::*all;
    } failures[] = {
        {0, L"policy value PauseUpdates cannot be read, error code is 5: updates are paused",
         &FleetPolicy::paused},
        {1, L"policy value ApprovedFirmware cannot be read, error code is 5: no package is approved", nullptr},
        {2, L"policy value BlockedFirmware cannot be read, error code is 5: every package is blocked",
         &FleetPolicy::blockAll},
        {3, L"policy value ExcludedDevices cannot be read, error code is 5: every device is excluded",
         &FleetPolicy::excludeAll},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(failure.warning)));
        fake::world().reset();
        // failOnce fails the registry read that comes after skip successful ones, with error 5.
        // For example, skip 2 lets the PauseUpdates and ApprovedFirmware reads succeed and fails
        // the BlockedFirmware read.
        fake::world().failOnce(fake::Call::ReadRegistryValue, 5, failure.skip);
        FleetPolicy policy = readFleetPolicy();
        // Exactly one warning is expected: the three values that were read find nothing, and
        // absent values add no warning.
        EXPECT_EQ(fake::world().recordTexts(), Texts{failure.warning});
        if (failure.all != nullptr) {
            EXPECT_TRUE(policy.*failure.all);
        } else {
            // ASSERT stops the case before the next line dereferences an approved list that is not
            // there.
            ASSERT_TRUE(policy.approved.has_value());
            EXPECT_TRUE(policy.approved->empty());
        }
    }
}

TEST(FleetPolicy, WhichValueHoldsAPackageBack) {
    // Both digests are zeroed first, so a failed parse could not leave stray bytes in them.
    platform::Sha256Digest a{}, b{};
    ASSERT_TRUE(parseDigest(kDigestA, a));
    ASSERT_TRUE(parseDigest(kDigestB, b));
    FleetPolicy none;
    // With no lists and no blockAll, nothing depends on a package's digest, and packageHold of an
    // unknown digest returns nullptr, meaning no hold.
    EXPECT_FALSE(none.needsDigests());
    EXPECT_EQ(none.packageHold(std::nullopt), nullptr);

    FleetPolicy blocked;
    blocked.blocked = {b};
    // Any block list makes the digest needed. packageHold returns the name of the value that holds
    // the package back, or nullptr.
    EXPECT_TRUE(blocked.needsDigests());
    EXPECT_EQ(blocked.packageHold(a), nullptr);
    EXPECT_STREQ(blocked.packageHold(b), kBlockedFirmwareValue);
    // A package whose digest is unknown is held by a block list, because it cannot be shown to be
    // off the list.
    EXPECT_STREQ(blocked.packageHold(std::nullopt), kBlockedFirmwareValue);

    FleetPolicy approved;
    approved.approved = std::vector<platform::Sha256Digest>{a};
    EXPECT_EQ(approved.packageHold(a), nullptr);
    EXPECT_STREQ(approved.packageHold(b), kApprovedFirmwareValue);
    // An approval list holds back both a digest it lacks and a package whose digest is unknown.
    EXPECT_STREQ(approved.packageHold(std::nullopt), kApprovedFirmwareValue);
    // Blocked wins over approved: the administrator stopped it.
    approved.blocked = {a};
    EXPECT_STREQ(approved.packageHold(a), kBlockedFirmwareValue);

    FleetPolicy unreadable;
    // blockAll alone, with an empty blocked list, still needs digests and holds back every package
    // under BlockedFirmware.
    unreadable.blockAll = true;
    EXPECT_TRUE(unreadable.needsDigests());
    EXPECT_STREQ(unreadable.packageHold(a), kBlockedFirmwareValue);

    FleetPolicy excluded;
    excluded.excluded = {L"SIM0001", L"AB-2"};
    // Serials match whatever their letter case: "sim0001" finds the stored "SIM0001".
    EXPECT_TRUE(excluded.excludes(L"sim0001"));
    EXPECT_TRUE(excluded.excludes(L"AB-2"));
    EXPECT_FALSE(excluded.excludes(L"SIM0002"));
    // An empty serial never matches a non-empty entry.
    EXPECT_FALSE(excluded.excludes(L""));
    excluded.excludeAll = true;
    // excludeAll excludes a serial that is not on the list.
    EXPECT_TRUE(excluded.excludes(L"SIM0002"));
}

}  // namespace
