#include "platform/win32/tool_environment.h"

#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <vector>

#include "platform/win32/owners.h"

namespace platform::win32 {

namespace {

// The folder of the program, without a trailing backslash.
std::wstring programFolder(const std::wstring& program) {
    std::size_t slash = program.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : program.substr(0, slash);
}

std::wstring systemFolder(UINT(WINAPI* read)(LPWSTR, UINT)) {
    wchar_t folder[MAX_PATH];
    UINT length = read(folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

// The name of a "NAME=value" entry in upper case; entries the system keeps for
// each drive's current folder ("=C:=C:\x") have a name starting with "=".
std::wstring upperName(const std::wstring& entry) {
    std::wstring name = entry.substr(0, entry.find(L'=', 1));
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    return name;
}

}  // namespace

std::wstring toolEnvironment(const std::wstring& program) {
    std::wstring path;
    for (const std::wstring& folder : {programFolder(program), systemFolder(::GetSystemDirectoryW),
                                       systemFolder(::GetSystemWindowsDirectoryW)}) {
        if (folder.empty()) continue;
        if (!path.empty()) path += L';';
        path += folder;
    }
    std::vector<std::wstring> entries;
    UniqueEnvironment current(::GetEnvironmentStringsW());
    for (const wchar_t* entry = current.get(); entry != nullptr && *entry != L'\0';
         entry += wcslen(entry) + 1) {
        if (upperName(entry) != L"PATH") entries.push_back(entry);
    }
    // The block stays sorted by name, as the system keeps it.
    std::size_t at = 0;
    while (at < entries.size() && upperName(entries[at]) < L"PATH") ++at;
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), L"PATH=" + path);

    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

}  // namespace platform::win32
