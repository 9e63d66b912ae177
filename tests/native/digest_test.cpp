// SHA-256 through the platform's seam, and in the read that checks a
// package's suffix: the digest of the whole file, with no byte read twice.
#include <random>
#include <string>
#include <vector>

#include "dfu_package.h"
#include "digests.h"
#include "packages/package_check.h"
#include "policy/digest_text.h"
#include "test_support.h"

namespace {

using fake::Call;

const uint8_t* bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string text(size, '\0');
    for (char& c : text) c = static_cast<char>(random());
    return text;
}

class DigestTest : public FakeWorldTest {};

// The published vectors, fed whole and in pieces of every size up to 70.
TEST_F(DigestTest, KnownVectorsInAnyPieces) {
    const struct {
        std::string input;
        const wchar_t* digest;
    } vectors[] = {
        {"", L"E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        {"abc", L"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         L"248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
        {std::string(1000000, 'a'), L"CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
    };
    for (const auto& vector : vectors) {
        for (std::size_t piece :
             {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{70}, vector.input.size()}) {
            if (piece == 0 || (piece == 1 && vector.input.size() > 1000)) continue;
            platform::Sha256 hash;
            ASSERT_EQ(platform::startSha256(hash), 0u);
            for (std::size_t at = 0; at < vector.input.size(); at += piece) {
                const uint32_t size = static_cast<uint32_t>(std::min(piece, vector.input.size() - at));
                ASSERT_EQ(platform::hashBytes(hash, bytes(vector.input) + at, size), 0u);
            }
            platform::Sha256Digest digest{};
            ASSERT_EQ(platform::finishSha256(hash, digest), 0u);
            EXPECT_EQ(digestText(digest), vector.digest)
                << vector.input.size() << " bytes in pieces of " << piece;
        }
    }
}

TEST_F(DigestTest, EachStepCanFailAndNothingIsLeftOpen) {
    for (Call call : {Call::StartSha256, Call::HashBytes, Call::FinishSha256}) {
        world().failOnce(call, 87);
        platform::Sha256 hash;
        platform::Sha256Digest digest{};
        uint32_t error = platform::startSha256(hash);
        if (error == 0) error = platform::hashBytes(hash, bytes("abc"), 3);
        if (error == 0) error = platform::finishSha256(hash, digest);
        EXPECT_EQ(error, 87u) << static_cast<int>(call);
        EXPECT_EQ(static_cast<bool>(hash.state()), call != Call::StartSha256);
    }
    // A finished hash takes no more bytes.
    platform::Sha256 hash;
    platform::Sha256Digest digest{};
    ASSERT_EQ(platform::startSha256(hash), 0u);
    ASSERT_EQ(platform::finishSha256(hash, digest), 0u);
    EXPECT_NE(platform::hashBytes(hash, bytes("abc"), 3), 0u);
}

// What one read of an open package gives: its verdict, the bytes read, and
// its digest when one was asked for.
struct PackageRead {
    bool read = false;
    SuffixVerdict verdict = SuffixVerdict::None;
    uint64_t bytesRead = 0;
    std::wstring digest;  // empty: none asked for, or the hash failed
};

PackageRead readPackage(const std::string& content, bool digest) {
    fake::World& w = fake::world();
    w.addPackage(L"C:\\Svc\\p.dfu", 1, content);
    platform::UniqueHandle file;
    EXPECT_EQ(platform::openFileForReading(L"C:\\Svc\\p.dfu", file), 0u);
    const uint64_t before = w.fileBytesRead;
    PackageRead result;
    DigestPass pass;
    if (digest) {
        EXPECT_EQ(platform::startSha256(pass.hash), 0u);
    }
    result.read = readSuffixVerdict(file.get(), result.verdict, nullptr, digest ? &pass : nullptr);
    result.bytesRead = w.fileBytesRead - before;
    platform::Sha256Digest value{};
    if (digest && pass.error == 0 && platform::finishSha256(pass.hash, value) == 0)
        result.digest = digestText(value);
    return result;
}

TEST_F(DigestTest, ThePackagesDigestComesFromTheReadOfItsCrc) {
    const std::string cases[] = {
        withDfuSuffix(""),                          // nothing but a suffix
        withDfuSuffix("image"),                     // shorter than a read
        withDfuSuffix(randomBytes(65536 - 16, 1)),  // one read exactly
        withDfuSuffix(randomBytes(200000, 2)),      // several reads
        withDfuSuffix(randomBytes(200000, 3),
                      SuffixFields{0x7C3B, 0x51A1, 16, 1}),  // a bad CRC is still hashed
    };
    // Whole reads, and reads the system cuts short.
    for (uint32_t maxRead : {UINT32_MAX, 7u}) {
        world().maxFileRead = maxRead;
        for (const std::string& content : cases) {
            SCOPED_TRACE(testing::Message() << content.size() << " bytes, reads of at most " << maxRead);
            PackageRead plain = readPackage(content, false);
            PackageRead hashed = readPackage(content, true);
            ASSERT_TRUE(plain.read);
            ASSERT_TRUE(hashed.read);
            EXPECT_EQ(hashed.verdict, plain.verdict);
            EXPECT_EQ(hashed.digest, sha256Text(content));
            // Every byte once (the suffix's 16 read before the CRC's pass): the
            // digest costs no read.
            EXPECT_EQ(plain.bytesRead, content.size() + kDfuSuffixSize - kDfuCrcSize);
            EXPECT_EQ(hashed.bytesRead, plain.bytesRead);
        }
    }
}

TEST_F(DigestTest, AHashThatFailsMidwayAddsNothingMore) {
    const std::string content = withDfuSuffix(randomBytes(200000, 4));
    world().failOnce(Call::HashBytes, 8, 1);
    PackageRead result = readPackage(content, true);
    EXPECT_TRUE(result.read);  // the CRC's read went on: the verdict stands
    EXPECT_EQ(result.verdict, SuffixVerdict::Good);
    EXPECT_EQ(result.digest, L"");
    EXPECT_EQ(world().bytesHashed, 65536u);  // the first piece alone; the one after it failed, nothing more
}

TEST(DigestText, SixtyFourHexadecimalDigitsAndNothingElse) {
    const std::wstring digest = L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    platform::Sha256Digest read{};
    ASSERT_TRUE(parseDigest(digest, read));
    EXPECT_EQ(digestText(read), L"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    platform::Sha256Digest again{};
    ASSERT_TRUE(parseDigest(digestText(read), again));
    EXPECT_EQ(again, read);
    for (const std::wstring& bad :
         {digest.substr(1), digest + L"0", L"0x" + digest.substr(2), L"g" + digest.substr(1),
          digest.substr(0, 63) + L" ", std::wstring(), L"SHA256:" + digest}) {
        platform::Sha256Digest untouched{};
        EXPECT_FALSE(parseDigest(bad, untouched)) << testing::PrintToString(bad);
        EXPECT_EQ(untouched, platform::Sha256Digest{});
    }
}

}  // namespace
