// SHA-256 through the system's CNG, as the package check computes it: the
// published vectors fed whole and in pieces, the owners releasing the hash
// and its provider on every path, and a large buffer in the package check's
// pieces agreeing with the digest of it whole.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/platform.h"

namespace {

std::wstring hex(const platform::Sha256Digest& digest) {
    static constexpr wchar_t kHex[] = L"0123456789abcdef";
    std::wstring text;
    for (uint8_t byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0xF];
    }
    return text;
}

// The digest of `input` added in pieces of `piece` bytes.
std::wstring digestOf(const std::string& input, std::size_t piece) {
    platform::Sha256 hash;
    EXPECT_EQ(platform::startSha256(hash), 0u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
    for (std::size_t at = 0; at < input.size(); at += piece) {
        const auto size = static_cast<uint32_t>(std::min(piece, input.size() - at));
        EXPECT_EQ(platform::hashBytes(hash, bytes + at, size), 0u);
    }
    platform::Sha256Digest digest{};
    EXPECT_EQ(platform::finishSha256(hash, digest), 0u);
    return hex(digest);
}

TEST(Sha256, KnownVectorsThroughCng) {
    const struct {
        std::string input;
        const wchar_t* digest;
    } vectors[] = {
        {"", L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         L"248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), L"cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& vector : vectors) {
        for (std::size_t piece : {std::size_t{7}, std::size_t{64}, std::size_t{65536}}) {
            EXPECT_EQ(digestOf(vector.input, piece), vector.digest)
                << vector.input.size() << " bytes in pieces of " << piece;
        }
    }
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::mt19937 random(35);
    std::string input(300000, '\0');
    for (char& c : input) c = static_cast<char>(random());
    const std::wstring whole = digestOf(input, input.size());
    for (std::size_t piece : {std::size_t{1000}, std::size_t{4095}, std::size_t{65536}}) {
        EXPECT_EQ(digestOf(input, piece), whole) << piece;
    }
}

TEST(Sha256, AFinishedOrMissingHashTakesNothingAndManyComeAndGo) {
    platform::Sha256 empty;
    platform::Sha256Digest digest{};
    const uint8_t byte = 1;
    EXPECT_NE(platform::hashBytes(empty, &byte, 1), 0u);
    EXPECT_NE(platform::finishSha256(empty, digest), 0u);
    platform::Sha256 hash;
    ASSERT_EQ(platform::startSha256(hash), 0u);
    ASSERT_EQ(platform::finishSha256(hash, digest), 0u);
    EXPECT_NE(platform::hashBytes(hash, &byte, 1), 0u);  // a finished hash takes nothing more
    EXPECT_NE(platform::finishSha256(hash, digest), 0u);
    // A run checks a few packages; thousands of owners come and go without
    // the provider or the hash objects running out.
    for (int i = 0; i < 2000; ++i) {
        platform::Sha256 each;
        ASSERT_EQ(platform::startSha256(each), 0u) << i;
    }
}

}  // namespace
