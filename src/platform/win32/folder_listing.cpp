// A folder's matching entries listed whole, with the reason when it cannot be
// searched: the folder rule must not take "could not look" for "nothing there".
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/long_path.h"
#include "platform/win32/owners.h"

namespace platform {

uint32_t findFiles(const std::wstring& pattern, std::vector<FindData>& found) {
    found.clear();
    WIN32_FIND_DATAW data;
    UniqueFind search(::FindFirstFileW(win32::longPath(pattern).c_str(), &data));
    if (!search) {
        DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES ? 0 : error;
    }
    do {
        found.push_back(FindData{data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (::FindNextFileW(search.get(), &data));
    DWORD error = ::GetLastError();
    return error == ERROR_NO_MORE_FILES ? 0 : error;
}

}  // namespace platform
