// The rule that keeps what the service runs as LocalSystem in administrators'
// hands: a file or folder passes only when its owner is trusted and no allow
// entry that applies to it gives a write-type right to anyone else. It is an
// allowlist: an account the rule does not know is not trusted.
#pragma once

#include "trust/layer.h"

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "trust/trusted_accounts.h"

namespace rights {
// Write data / add file, append data / add subfolder, write extended
// attributes, write attributes, delete child, delete, write DAC, write owner,
// generic write, generic all: the rights that change a file or a folder.
constexpr uint32_t kWriteType =
    0x2 | 0x4 | 0x10 | 0x100 | 0x40 | 0x10000 | 0x40000 | 0x80000 | 0x40000000 | 0x10000000;
// On a folder above the install folder: whoever may delete, re-permission or
// re-own it, or delete what it holds, may put another folder in the install
// folder's place. Adding files or subfolders there is harmless.
constexpr uint32_t kReplaceFolder = 0x40 | 0x10000 | 0x40000 | 0x80000 | 0x10000000;
}  // namespace rights

// Who outside the trusted accounts may change an object with `security`
// through any of `rightsAsked`: "owner" and the owner's name for an untrusted
// owner, the trustee's name for an allow entry, "Everyone" for a NULL DACL,
// "an entry of type N" for an entry that is neither an allow nor a deny entry.
// Empty when nobody may. Inherit-only entries do not apply to the object
// itself, and neither do entries for CREATOR OWNER or CREATOR GROUP (and their
// SERVER forms), which no account holds; an OWNER RIGHTS entry grants the
// owner, and is judged as the owner. Deny entries only take rights away, so
// they are passed over.
std::wstring whoMayChange(const platform::Security& security, uint32_t rightsAsked, TrustedAccounts& trusted);

// The well-known name of an account ("Everyone", "Authenticated Users");
// for any other account the name the system gives it with its SID
// ("VM\bob (S-1-5-21-…-1001)"), or the SID alone when it cannot be looked up.
std::wstring accountName(const std::wstring& sid);
