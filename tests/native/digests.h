// SHA-256 digests for the native tests, through the platform's own seam (the
// fake's libcrypto) in one piece, and as administrators write them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "policy/digest_text.h"

inline platform::Sha256Digest sha256Of(const std::string& bytes) {
    platform::Sha256 hash;
    platform::Sha256Digest digest{};
    EXPECT_EQ(platform::startSha256(hash), 0u);
    EXPECT_EQ(platform::hashBytes(hash, reinterpret_cast<const uint8_t*>(bytes.data()),
                                  static_cast<uint32_t>(bytes.size())),
              0u);
    EXPECT_EQ(platform::finishSha256(hash, digest), 0u);
    return digest;
}

// Upper case, as Get-FileHash prints it.
inline std::wstring sha256Text(const std::string& bytes) { return digestText(sha256Of(bytes)); }
