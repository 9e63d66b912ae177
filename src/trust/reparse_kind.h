// Which reparse points the service may run, load or flash. A reparse point is
// a file or folder whose content or name a file-system filter supplies; most
// kinds lead elsewhere (links, aliases, cloud placeholders), a few only store
// the file's own data another way on the same volume.
#pragma once

#include "trust/layer.h"

#include <cstdint>
#include <string>

enum class ReparseKind {
    None,     // a plain file or folder
    Stored,   // its data stored by the system on the same volume: deduplicated, or compressed (WOF)
    Link,     // a name surrogate: symbolic link, junction or mount point, WSL link
    Refused,  // an app execution alias, a cloud placeholder, or a tag not known here
};

// The kind of a path that is a reparse point (or not) with tag `tag`.
ReparseKind reparseKindOf(bool reparsePoint, uint32_t tag);

// What a refused tag is, for its record: "an app execution alias, tag
// 0x8000001B", "a cloud file placeholder, tag 0x9000601A", "tag 0x80000099".
std::wstring reparseDescription(uint32_t tag);
