// The owner and DACL of a path, and where a path resolves, read as plain
// records so the rule about who may change the service's files stays in the
// portable core.
#include <windows.h>
#include <aclapi.h>

#include "platform/platform.h"
#include "platform/win32/owners.h"
#include "platform/win32/security_descriptor.h"

namespace platform {

namespace {

void freeLocal(void* block) { ::LocalFree(block); }
using UniqueLocal = UniqueResource<void*, freeLocal>;

// A path as long as MAX_PATH or longer is handed over in its "\\?\" form, which
// has no length limit: the service's own folder may be that deep.
std::wstring withoutLengthLimit(const std::wstring& path) {
    if (path.size() < MAX_PATH || path.rfind(L"\\\\?\\", 0) == 0) return path;
    if (path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + path.substr(2);
    return L"\\\\?\\" + path;
}

}  // namespace

uint32_t readSecurity(const std::wstring& path, Security& security) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD status = ::GetNamedSecurityInfoW(withoutLengthLimit(path).c_str(), SE_FILE_OBJECT,
                                           OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                                           nullptr, nullptr, nullptr, &descriptor);
    if (status != ERROR_SUCCESS) return status;
    UniqueLocal owner(descriptor);
    return win32::describeSecurity(descriptor, security);
}

uint32_t getFinalPathName(const std::wstring& path, std::wstring& finalPath) {
    // No access is asked for: only the name is read. Backup semantics open a folder too.
    win32::UniqueFile file(::CreateFileW(withoutLengthLimit(path).c_str(), 0,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return ::GetLastError();
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = ::GetFinalPathNameByHandleW(file.get(), &buffer[0], static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return ::GetLastError();
        if (length < buffer.size()) {
            buffer.resize(length);
            finalPath = buffer;
            return 0;
        }
        buffer.assign(length, L'\0');  // the size needed, terminator included
    }
}

}  // namespace platform
