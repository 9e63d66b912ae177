// Folders and files for the Windows test programs.
#include <windows.h>
#include <winioctl.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "win_test_support.h"

namespace wintest {

using platform::UniqueFind;
using platform::UniqueHandle;

namespace {

std::wstring temporaryFolder() {
    wchar_t temp[MAX_PATH + 1];
    // The returned length leaves out the NUL, and the path ends in a backslash; a failure gives
    // length 0 and so an empty base, which makes the folder's name relative to the current
    // directory.
    DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    return std::wstring(temp, length);
}

std::wstring freshFolderName(const std::wstring& name, std::wstring base) {
    // The process id, a counter shared by every TempDir in the process, and the tick count make
    // the name unique, e.g. "z48 win-4120-0-93811"; the atomic keeps two threads from taking the
    // same number.
    static std::atomic<unsigned> counter{0};
    if (!base.empty() && base.back() != L'\\') base += L'\\';
    return base + name + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter.fetch_add(1)) + L"-" + std::to_wstring(GetTickCount());
}

}  // namespace

TempDir::TempDir(const std::wstring& name) : TempDir(name, temporaryFolder()) {}

TempDir::TempDir(const std::wstring& name, const std::wstring& parent) : path_(freshFolderName(name, parent)) {
    CreateDirectoryW(path_.c_str(), nullptr);
    // The backslash is added only after the folder is made, so a file name can be appended to
    // path() directly.
    path_ += L'\\';
}

// The trailing backslash is cut off because removeTree adds its own separator.
TempDir::~TempDir() { removeTree(path_.substr(0, path_.size() - 1)); }

void removeTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    UniqueFind search(FindFirstFileW((folder + L"\\*").c_str(), &data));
    if (search) {
        do {
            std::wstring name = data.cFileName;
            // The listing includes the folder itself and its parent; following them would climb
            // out of the tree.
            if (name == L"." || name == L"..") continue;
            std::wstring path = folder + L"\\" + name;
            // Clearing the attributes first lets the delete calls below remove read-only entries,
            // which they otherwise refuse.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                // A link or junction goes by itself: what it points to is not ours.
                if (!RemoveDirectoryW(path.c_str())) DeleteFileW(path.c_str());
            } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(path);
            } else {
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search.get(), &data));
    }
    // The search handle is closed before the folder goes, since an open handle on it can keep it
    // from being removed.
    search.reset();
    RemoveDirectoryW(folder.c_str());
}

DWORD makeJunction(const std::wstring& junction, const std::wstring& target) {
    // The junction must be a new folder; an existing one fails here with its error.
    if (!CreateDirectoryW(junction.c_str(), nullptr)) return GetLastError();
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder, and FILE_FLAG_OPEN_REPARSE_POINT
    // opens the junction itself rather than what it points to.
    UniqueHandle handle(CreateFileW(junction.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return GetLastError();
    // A mount point's reparse data: tag, length, then the substitute name
    // (an NT path) and an empty print name after it.
    const std::wstring substitute = L"\\??\\" + target;
    // The size is 8 header bytes (tag, data length, reserved), 8 bytes of name offsets and
    // lengths, then both names with a NUL each: for target C:\x the substitute has 8 characters,
    // so 16 + 10 * 2 = 36 bytes, a data length of 28, a name length of 16 and a print offset of
    // 18.
    std::vector<BYTE> buffer(8 + 8 + (substitute.size() + 2) * sizeof(wchar_t));
    // put16 writes the low 16 bits of a value at a byte offset; fields left unwritten, such as the
    // substitute name's offset and the print name's length, keep the vector's zeros.
    auto put16 = [&buffer](std::size_t at, std::size_t value) {
        WORD word = static_cast<WORD>(value);
        std::memcpy(&buffer[at], &word, 2);
    };
    DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(&buffer[0], &tag, 4);
    put16(4, buffer.size() - 8);                           // the data's length
    put16(10, substitute.size() * sizeof(wchar_t));        // the substitute name's length
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));  // the print name's offset
    std::memcpy(&buffer[16], substitute.c_str(), substitute.size() * sizeof(wchar_t));
    DWORD returned = 0;
    if (!DeviceIoControl(handle.get(), FSCTL_SET_REPARSE_POINT, buffer.data(),
                         static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr))
        return GetLastError();
    return 0;
}

bool writeFileBytes(const std::wstring& path, const std::string& bytes) {
    UniqueHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    // A write of fewer bytes than asked counts as a failure.
    return file && WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool readWholeFile(const std::wstring& path, std::string* bytes, unsigned long* error) {
    // Sharing read and write lets the file be read while another process still holds it open for
    // writing.
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        *error = GetLastError();
        return false;
    }
    // The read loop ends on end of file (a read of 0 bytes) or on a read error; either way the
    // bytes read so far are kept and the call reports success.
    bytes->clear();
    char chunk[4096];
    DWORD count = 0;
    while (ReadFile(file.get(), chunk, sizeof chunk, &count, nullptr) && count > 0) bytes->append(chunk, count);
    *error = 0;
    return true;
}

std::string readFileText(const std::wstring& path) {
    std::string bytes;
    unsigned long error = 0;
    // Any failure, a missing file included, leaves bytes empty, so a missing file and an empty one
    // look the same to the caller.
    readWholeFile(path, &bytes, &error);
    return bytes;
}

bool fileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool setWriteTime(const std::wstring& path, uint64_t time) {
    UniqueHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return false;
    // FILETIME takes the low 32 bits first, then the high ones; the null pointers leave the
    // creation and access times as they are.
    FILETIME written{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    return SetFileTime(file.get(), nullptr, nullptr, &written) != 0;
}

bool waitForFile(const std::wstring& path, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (!fileExists(path)) {
        // The unsigned subtraction keeps the elapsed time right across GetTickCount's wrap; the
        // path is checked every 10 ms.
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(10);
    }
    return true;
}

std::wstring programFolder() {
    // A result that fills the buffer may be cut short: grow and ask again.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A length equal to the buffer size means the path was cut short; the buffer then doubles,
        // 260 to 520 and so on.
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            // Everything up to and including the last separator is kept; a path with none gives
            // npos + 1 = 0 and so an empty folder.
            return path.substr(0, path.find_last_of(L"\\/") + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool copyHelper(const std::wstring& helperName, const std::wstring& target) {
    // FALSE lets the copy replace an existing target.
    return CopyFileW((programFolder() + helperName).c_str(), target.c_str(), FALSE) != 0;
}

}  // namespace wintest
