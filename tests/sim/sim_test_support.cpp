/*
 * Makes a per-test work folder at the program folder's "sim work\<name>\", creating both levels
 * when missing and deleting the plain files left in it from an earlier run; subfolders and their
 * contents stay.
 */
#include "sim_test_support.h"

#include <windows.h>

#include "platform/win32/owners.h"

namespace simtest {

std::wstring freshFolder(const std::wstring& name) {
    std::wstring root = programFolder() + L"sim work\\";
    ::CreateDirectoryW(root.c_str(), nullptr);
    std::wstring folder = root + name + L"\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    WIN32_FIND_DATAW found;
    platform::UniqueFind search(::FindFirstFileW((folder + L"*").c_str(), &found));
    if (search) {
        do {
            // Directory entries, "." and ".." among them, are passed over, so only top-level files
            // are removed.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                ::DeleteFileW((folder + found.cFileName).c_str());
            }
        } while (::FindNextFileW(search.get(), &found));
    }
    return folder;
}

}  // namespace simtest
