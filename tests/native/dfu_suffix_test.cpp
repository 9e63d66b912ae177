// The DFU suffix and its CRC: the pure functions, and the reading of an open
// file in pieces through the platform.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dfu_package.h"
#include "packages/dfu_crc.h"
#include "packages/dfu_suffix.h"
#include "packages/package_check.h"
#include "test_support.h"

namespace {

// Views a string's characters as the bytes the CRC and suffix functions take; the string must
// outlive the pointer.
const uint8_t* bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// One bit at a time, as the polynomial defines it.
uint32_t bitwiseCrc(const std::string& text) {
    // Reference for dfuCrc: each byte is XORed into the low end, then eight right shifts XOR in
    // the reflected polynomial 0xEDB88320 whenever the bit shifted out is 1; no final inversion
    // follows.
    uint32_t crc = kDfuCrcStart;
    for (unsigned char c : text) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1u) ? 0xEDB88320u : 0u);
    }
    return crc;
}

// A fixed seed gives the same bytes on every run, so a failing case can be reproduced; each char
// keeps the low 8 bits of a 32-bit draw.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string text(size, '\0');
    for (char& c : text) c = static_cast<char>(random());
    return text;
}

TEST(DfuCrc, IsTheReflectedCrc32WithoutFinalInversion) {
    // CRC-32 of "123456789" is 0xCBF43926 after the final inversion it leaves out.
    EXPECT_EQ(dfuCrc(kDfuCrcStart, bytes("123456789"), 9), ~0xCBF43926u);
    // Zero bytes leave the start value unchanged, and a null pointer is accepted when the size is
    // zero.
    EXPECT_EQ(dfuCrc(kDfuCrcStart, nullptr, 0), kDfuCrcStart);
    // Every size from 0 to 69, each with its own seed, compared with the bitwise reference.
    for (std::size_t size = 0; size < 70; ++size) {
        std::string text = randomBytes(size, static_cast<unsigned>(size));
        EXPECT_EQ(dfuCrc(kDfuCrcStart, bytes(text), size), bitwiseCrc(text)) << size << " bytes";
    }
}

TEST(DfuCrc, PiecesGiveTheCrcOfTheWhole) {
    const std::string text = randomBytes(41, 7);
    const uint32_t whole = dfuCrc(kDfuCrcStart, bytes(text), text.size());
    // Feeding one piece's CRC back in as the next start value chains the pieces. For 41 bytes,
    // every cut from 0 (empty first piece) to 41 (empty second piece) must give the whole's CRC.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        uint32_t first = dfuCrc(kDfuCrcStart, bytes(text), cut);
        EXPECT_EQ(dfuCrc(first, bytes(text) + cut, text.size() - cut), whole) << "cut at " << cut;
    }
}

// Suffix fields that differ from a good package's in the ones named.
SuffixFields fields(uint16_t vendor, uint16_t product = 0x51A1, uint8_t length = 16, uint32_t crcFlip = 0) {
    // The good values are vendor 0x7C3B, product 0x51A1, length byte 16 and crcFlip 0; each helper
    // below changes one of them.
    SuffixFields f;
    f.vendor = vendor;
    f.product = product;
    f.length = length;
    f.crcFlip = crcFlip;
    return f;
}
SuffixFields badCrc(uint32_t flip) { return fields(0x7C3B, 0x51A1, 16, flip); }
SuffixFields forProduct(uint16_t id) { return fields(0x7C3B, id); }
SuffixFields lengthByte(uint8_t length) { return fields(0x7C3B, 0x51A1, length); }

// Replaces the byte fromEnd places before the end, which must lie between 1 and the size. With the
// 16-byte suffix, 17 is the body's last byte and 8 to 6 are the signature's letters.
std::string withLastByte(std::string text, std::size_t fromEnd, char value) {
    text[text.size() - fromEnd] = value;
    return text;
}

struct SuffixCase {
    const char* what;
    std::string file;
    SuffixVerdict verdict;
};

// All cases share one 300-byte body. They fix the rules: the signature must sit exactly in the
// last 16 bytes; a length byte under 16, or past the file's size, means no suffix; 0xFFFF matches
// any vendor or product. When several checks fail, the CRC is named before the vendor and the
// vendor before the product, and fewer than 16 bytes is TooShort.
std::vector<SuffixCase> suffixCases() {
    const std::string body = randomBytes(300, 3);
    const std::string good = withDfuSuffix(body);
    return {
        {"no suffix at all", body, SuffixVerdict::None},
        {"good", good, SuffixVerdict::Good},
        {"bad CRC", withDfuSuffix(body, badCrc(1)), SuffixVerdict::BadCrc},
        {"a body byte changed after the suffix was made", withLastByte(good, 17, 'x'), SuffixVerdict::BadCrc},
        // A copy cut short and closed loses its suffix with its end: nothing
        // else in its bytes could tell it from a whole one.
        {"cut short: its suffix went with its end", good.substr(0, 200), SuffixVerdict::None},
        {"cut short by its last byte", good.substr(0, good.size() - 1), SuffixVerdict::None},
        {"cut short inside the suffix's CRC", good.substr(0, good.size() - 3), SuffixVerdict::None},
        {"one byte appended after the suffix", good + "\n", SuffixVerdict::None},
        {"a second suffix's worth appended", good + std::string(16, '\0'), SuffixVerdict::None},
        {"signature damaged", withLastByte(good, 8, 'X'), SuffixVerdict::None},
        {"signature's last letter damaged", withLastByte(good, 6, 'd'), SuffixVerdict::None},
        {"signature in lower case", withLastByte(withLastByte(good, 8, 'u'), 7, 'f'), SuffixVerdict::None},
        {"any vendor", withDfuSuffix(body, fields(0xFFFF)), SuffixVerdict::Good},
        {"another vendor", withDfuSuffix(body, fields(0x0483)), SuffixVerdict::OtherVendor},
        {"vendor with its bytes swapped", withDfuSuffix(body, fields(0x3B7C)), SuffixVerdict::OtherVendor},
        {"bad CRC and another vendor: the CRC is named", withDfuSuffix(body, fields(0x0483, 0x51A1, 16, 4)),
         SuffixVerdict::BadCrc},
        {"run-time product", withDfuSuffix(body, forProduct(0x51A0)), SuffixVerdict::Good},
        {"DFU-mode product", withDfuSuffix(body, forProduct(0x51A1)), SuffixVerdict::Good},
        {"third product", withDfuSuffix(body, forProduct(0x51A2)), SuffixVerdict::Good},
        {"any product", withDfuSuffix(body, forProduct(0xFFFF)), SuffixVerdict::Good},
        {"another product", withDfuSuffix(body, forProduct(0x51A3)), SuffixVerdict::OtherProduct},
        {"another vendor and product: the vendor is named", withDfuSuffix(body, fields(1, 2)),
         SuffixVerdict::OtherVendor},
        {"length byte 15", withDfuSuffix(body, lengthByte(15)), SuffixVerdict::None},
        {"length byte 0", withDfuSuffix(body, lengthByte(0)), SuffixVerdict::None},
        {"length byte 255", withDfuSuffix(body, lengthByte(255)), SuffixVerdict::Good},
        {"length byte the file's size", withDfuSuffix("abcd", lengthByte(20)), SuffixVerdict::Good},
        {"length byte one past the file's size", withDfuSuffix("abcd", lengthByte(21)), SuffixVerdict::None},
        {"nothing but a suffix", withDfuSuffix(""), SuffixVerdict::Good},
        {"nothing but a suffix claiming 17 bytes", withDfuSuffix("", lengthByte(17)), SuffixVerdict::None},
        {"15 bytes ending like a suffix", withDfuSuffix("").substr(1), SuffixVerdict::TooShort},
        {"one byte", "x", SuffixVerdict::TooShort},
        {"empty", "", SuffixVerdict::TooShort},
    };
}

TEST(DfuSuffix, VerdictOfAWholeFile) {
    for (const SuffixCase& c : suffixCases()) {
        EXPECT_EQ(checkDfuFile(bytes(c.file), c.file.size()), c.verdict) << c.what;
    }
}

// Vendor 0x1234 must come back as 0x1234, not 0x3412, because two-byte fields are stored low byte
// first. The CRC field read back equals the CRC of every byte but its own four.
TEST(DfuSuffix, FieldsAreReadLittleEndian) {
    std::string file = withDfuSuffix("abc", fields(0x1234, 0x5678));
    uint8_t last[kDfuSuffixSize];
    std::copy_n(bytes(file) + file.size() - kDfuSuffixSize, kDfuSuffixSize, last);
    DfuSuffix suffix;
    ASSERT_TRUE(readDfuSuffix(last, file.size(), suffix));
    EXPECT_EQ(suffix.vendor, 0x1234);
    EXPECT_EQ(suffix.product, 0x5678);
    EXPECT_EQ(suffix.crc, dfuCrc(kDfuCrcStart, bytes(file), file.size() - 4));
}

// Reads the same contents through the fake world's file handles instead of from memory, so short
// reads and failing calls can be injected.
class OpenFileSuffix : public FakeWorldTest {
protected:
    // The verdict read from the file through a handle; false when unreadable.
    static bool verdictOf(const std::string& content, SuffixVerdict& verdict) {
        world().addPackage(L"C:\\Svc\\p.dfu", 1, content);
        platform::UniqueHandle file;
        EXPECT_EQ(platform::openFileForReading(L"C:\\Svc\\p.dfu", file), 0u);
        // Tests below rely on readSuffixVerdict leaving the verdict as it was when it returns
        // false.
        return readSuffixVerdict(file.get(), verdict);
    }
};

TEST_F(OpenFileSuffix, ReadInPiecesGivesTheVerdictOfTheWholeFile) {
    std::vector<SuffixCase> cases = suffixCases();
    // Longer than the read buffer, so the CRC spans several reads.
    cases.push_back({"200 KB, good", withDfuSuffix(randomBytes(200000, 9)), SuffixVerdict::Good});
    cases.push_back(
        {"200 KB, bad CRC", withDfuSuffix(randomBytes(200000, 9), badCrc(0x80000000u)), SuffixVerdict::BadCrc});
    // Whole reads, and reads the system cuts short (every later byte must still be read).
    for (uint32_t maxRead : {UINT32_MAX, 7u}) {
        // Reads capped at 7 bytes force many short reads for both the suffix and each CRC piece.
        world().maxFileRead = maxRead;
        for (const SuffixCase& c : cases) {
            // Preset to Good, so a case expecting another verdict fails if nothing is written.
            SuffixVerdict verdict = SuffixVerdict::Good;
            ASSERT_TRUE(verdictOf(c.file, verdict)) << c.what;
            EXPECT_EQ(verdict, c.verdict) << c.what << ", reads of at most " << maxRead;
        }
    }
}

TEST_F(OpenFileSuffix, AFailedReadOrSizeIsNoVerdict) {
    const std::string good = withDfuSuffix(randomBytes(200000, 9));
    // The size, the last 16 bytes, the first piece and a later piece of the CRC.
    const struct {
        fake::Call call;
        int skip;
    } failures[] = {{fake::Call::GetFileSize, 0},
                    {fake::Call::ReadFileAt, 0},
                    {fake::Call::ReadFileAt, 1},
                    {fake::Call::ReadFileAt, 3}};
    for (const auto& failure : failures) {
        // The named call fails with error 5 after skip matching calls succeed. Any of these
        // failures must make the read return false.
        world().failOnce(failure.call, 5, failure.skip);
        SuffixVerdict verdict = SuffixVerdict::Good;
        EXPECT_FALSE(verdictOf(good, verdict)) << static_cast<int>(failure.call) << " skip " << failure.skip;
        // The caller's verdict is left as it was before the failed read.
        EXPECT_EQ(verdict, SuffixVerdict::Good);
    }
}

}  // namespace
