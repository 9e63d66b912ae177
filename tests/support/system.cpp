// What a test program can learn about the process it runs in.
#include <winternl.h>

#include <cstring>
#include <vector>

#include "win_test_support.h"

namespace wintest {

namespace {

// The system's handle table as SystemHandleInformation (16) returns it.
struct HandleEntry {
    // The fields are read straight from the buffer the system fills, so their order and sizes must
    // match its entries.
    ULONG ownerPid;
    BYTE objectType;
    BYTE flags;
    USHORT value;
    PVOID object;
    ULONG access;
};
struct HandleTable {
    ULONG count;
    // The one-element array stands for the count entries that follow in the same buffer.
    HandleEntry entries[1];
};

}  // namespace

long openHandleCount() {
    const auto kSystemHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(16);
    const NTSTATUS kTooSmall = static_cast<NTSTATUS>(0xC0000004L);
    // Starts at 1 MiB and doubles while the call reports the buffer too small, asking again after
    // each doubling.
    std::vector<char> buffer(1 << 20);
    NTSTATUS status;
    ULONG needed = 0;
    while ((status = NtQuerySystemInformation(kSystemHandleInformation, buffer.data(),
                                              static_cast<ULONG>(buffer.size()), &needed)) == kTooSmall) {
        buffer.resize(buffer.size() * 2);
    }
    if (status != 0) return -1;
    const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
    long count = 0;
    // The table lists handles of every process, so only those owned by the calling process are
    // counted.
    for (ULONG i = 0; i < table->count; ++i) count += table->entries[i].ownerPid == GetCurrentProcessId();
    return count;
}

std::string wineVersion() {
    using WineVersion = const char*(CDECL*)();
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    FARPROC found = ntdll != nullptr ? GetProcAddress(ntdll, "wine_get_version") : nullptr;
    WineVersion version = nullptr;
    static_assert(sizeof version == sizeof found);
    // memcpy moves the address between the two function-pointer types without casting one to the
    // other.
    std::memcpy(&version, &found, sizeof found);
    return version != nullptr ? version() : "";
}

bool underWine() { return !wineVersion().empty(); }

bool wineAsRoot() {
    wchar_t user[64];
    DWORD length = GetEnvironmentVariableW(L"USERNAME", user, 64);
    // A name of 64 characters or more does not fit, and the call then returns the size it needs,
    // so such a user is taken as not root.
    return underWine() && length > 0 && length < 64 && std::wstring(user, length) == L"root";
}

}  // namespace wintest
