// The owner and DACL of a path, where a path resolves and the type of its
// drive, read as plain records so the rule about who may change the service's
// files stays in the portable core.
#include <windows.h>
#include <aclapi.h>

#include "platform/platform.h"
#include "platform/win32/long_path.h"
#include "platform/win32/owners.h"
#include "platform/win32/security_descriptor.h"

namespace platform {

namespace {

// The final path of an open file, its volume named as `volumeName` asks.
uint32_t finalPathOf(HANDLE file, DWORD volumeName, std::wstring& finalPath) {
    // A longer path needs a larger buffer: Windows says how large, Wine fails
    // with ERROR_MORE_DATA. The longest path the system allows is 32767.
    for (DWORD size = MAX_PATH; size <= 65536;) {
        std::wstring buffer(size, L'\0');
        DWORD length = ::GetFinalPathNameByHandleW(file, &buffer[0], size, FILE_NAME_NORMALIZED | volumeName);
        if (length == 0 && ::GetLastError() != ERROR_MORE_DATA) return ::GetLastError();
        if (length != 0 && length < size) {
            buffer.resize(length);
            finalPath = buffer;
            return 0;
        }
        size = length > size ? length : size * 2;
    }
    return ERROR_MORE_DATA;  // it kept asking for more
}

}  // namespace

uint32_t readSecurity(const std::wstring& path, Security& security) {
    // The object the path names, not where a final link leads: READ_CONTROL is
    // all the descriptor needs, and backup semantics open a folder too.
    UniqueHandle object(::CreateFileW(
        win32::longPath(path).c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!object) return ::GetLastError();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD status =
        ::GetSecurityInfo(object.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                          nullptr, nullptr, nullptr, nullptr, &descriptor);
    if (status != ERROR_SUCCESS) return status;
    win32::UniqueLocal owner(descriptor);
    if (uint32_t error = win32::describeSecurity(descriptor, security)) return error;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(object.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
        return ::GetLastError();
    }
    security.reparsePoint = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    security.reparseTag = security.reparsePoint ? tag.ReparseTag : 0;
    return 0;
}

uint32_t driveType(const std::wstring& root) { return ::GetDriveTypeW(root.c_str()); }

uint32_t getFinalPathName(const std::wstring& path, std::wstring& finalPath) {
    // No access is asked for: only the name is read. Backup semantics open a folder too.
    UniqueHandle file(::CreateFileW(win32::longPath(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return ::GetLastError();
    uint32_t error = finalPathOf(file.get(), VOLUME_NAME_DOS, finalPath);
    // A volume without a drive letter has no such path: its GUID path says
    // where it is, and that it has none.
    if (error == ERROR_PATH_NOT_FOUND) error = finalPathOf(file.get(), VOLUME_NAME_GUID, finalPath);
    return error;
}

}  // namespace platform
