#include "trust/reparse_kind.h"

namespace {

// Tags as the system numbers them.
constexpr uint32_t kTagDedup = 0x80000013;
constexpr uint32_t kTagWof = 0x80000017;
constexpr uint32_t kTagAppExecLink = 0x8000001B;
constexpr uint32_t kTagCloud = 0x9000001A;
constexpr uint32_t kCloudMask = 0x0000F000;  // the cloud tags differ only there
// Set in every tag that names another file (IsReparseTagNameSurrogate).
constexpr uint32_t kNameSurrogateBit = 0x20000000;

std::wstring hex(uint32_t value) {
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text = L"0x";
    for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
    return text;
}

}  // namespace

ReparseKind reparseKindOf(bool reparsePoint, uint32_t tag) {
    if (!reparsePoint) return ReparseKind::None;
    // The file's own bytes, kept by the system: nobody but who may change the
    // file itself changes what is read.
    if (tag == kTagDedup || tag == kTagWof) return ReparseKind::Stored;
    if ((tag & kNameSurrogateBit) != 0) return ReparseKind::Link;
    // An alias starts another program; a placeholder's content comes from a
    // sync provider; an unknown tag may do either: none is judged a plain file.
    return ReparseKind::Refused;
}

std::wstring reparseDescription(uint32_t tag) {
    if (tag == kTagAppExecLink) return L"an app execution alias, tag " + hex(tag);
    if ((tag & ~kCloudMask) == kTagCloud) return L"a cloud file placeholder, tag " + hex(tag);
    return L"tag " + hex(tag);
}
