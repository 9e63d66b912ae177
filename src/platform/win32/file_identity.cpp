// Which file a path names: its volume and its id there, as the file system
// gives them.
#include <windows.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/win32/last_error.h"
#include "platform/win32/long_path.h"
#include "platform/win32/owners.h"

namespace platform {

uint32_t fileIdentity(const std::wstring& path, FileIdentity& identity) {
    UniqueHandle file(::CreateFileW(win32::longPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return win32::lastErrorOfFailure();
    // The 128-bit id first: the 64-bit index is not unique on ReFS (Dev Drives).
    FILE_ID_INFO id{};
    if (::GetFileInformationByHandleEx(file.get(), FileIdInfo, &id, sizeof id)) {
        static_assert(sizeof id.FileId.Identifier == 16);
        uint64_t halves[2];
        std::memcpy(halves, id.FileId.Identifier, sizeof halves);  // as stored: low half first
        identity = {FileIdentity::Id128, id.VolumeSerialNumber, halves[1], halves[0]};
        return 0;
    }
    // Only where the file system does not answer it (before Windows 8, FAT).
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) return win32::lastErrorOfFailure();
    identity = {FileIdentity::Index64, info.dwVolumeSerialNumber, 0,
                (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return 0;
}

}  // namespace platform
