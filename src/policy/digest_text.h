// SHA-256 digests as administrators write them: 64 hexadecimal digits, as
// PowerShell's Get-FileHash prints them.
#pragma once

#include "policy/layer.h"

#include <string>

#include "platform/platform.h"

// Reads exactly 64 hexadecimal digits (either case, nothing else) as a digest.
// False, and `digest` unchanged, for any other text.
bool parseDigest(const std::wstring& text, platform::Sha256Digest& digest);

// The digest as 64 upper-case hexadecimal digits, as Get-FileHash shows it.
std::wstring digestText(const platform::Sha256Digest& digest);
