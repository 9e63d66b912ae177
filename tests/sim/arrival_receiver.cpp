// arrival_receiver.exe <ready-file> <timeout-ms> [count] [class-guid]
// Receives device-interface arrivals the way the service's test host does: a
// message-only window registered for one interface class (default: the
// simulated device's). Creates <ready-file> once registered, then prints the
// interface name of each arrival on a line of its own. Exit code: 0 after
// `count` arrivals (default 1), 1 when the time ran out first, 87 on a usage
// error, else the error of the failing setup call.
#include <windows.h>
#include <dbt.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "arrival_inject.h"
#include "platform/win32/owners.h"
#include "win_test_support.h"

namespace {

using OwnedNotification = platform::win32::UniqueDeviceNotification;
using OwnedWindow = platform::win32::UniqueWindow;

// Count of interface arrivals printed so far; `receive` raises it and `main`'s loop compares it
// with `count`. Both run on the main thread, because `DispatchMessageW` calls the window procedure
// on the thread that pumps.
unsigned received = 0;

// Writes the name as UTF-8 with an LF line end and flushes at once, so a process reading the pipe
// sees each arrival as it comes rather than when the program exits.
void printLine(const wchar_t* text) {
    std::string bytes = wintest::toUtf8(text) + "\n";
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

// Only a `DBT_DEVICEARRIVAL` whose header says device interface is printed and counted; other
// device types still get TRUE but do not count. The header is read first because only its type
// shows that `lParam` holds an interface record with a name.
LRESULT CALLBACK receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE && wParam == DBT_DEVICEARRIVAL && lParam != 0) {
        auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
        if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
            printLine(reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam)->dbcc_name);
            ++received;
        }
        return TRUE;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Base-10 `wcstoul`: the whole text must be used up and must not be empty, so "5x" and "" both
// fail.
bool parseNumber(const wchar_t* text, unsigned long* value) {
    wchar_t* end = nullptr;
    *value = std::wcstoul(text, &end, 10);
    return *text != L'\0' && *end == L'\0';
}

// The exit code is the failing call's last error, or 1 when the call set none.
int fail(const char* call) {
    DWORD error = ::GetLastError();
    std::fprintf(stderr, "arrival_receiver: %s failed with %lu\n", call, error);
    return error != 0 ? static_cast<int>(error) : 1;
}

}  // namespace

int main() {
    int argc = 0;
    // `argc` counts the program name, so 3 to 5 means the ready file, the timeout, then an
    // optional count and an optional class GUID.
    platform::win32::UniqueArgv args(::CommandLineToArgvW(::GetCommandLineW(), &argc));
    unsigned long timeoutMs = 0;
    unsigned long count = 1;
    GUID interfaceClass = sim::kDeviceInterfaceClass;
    if (!args || argc < 3 || argc > 5 || !parseNumber(args.get()[2], &timeoutMs) ||
        (argc > 3 && !parseNumber(args.get()[3], &count)) ||
        (argc > 4 && !sim::parseGuid(args.get()[4], &interfaceClass))) {
        std::fputs("usage: arrival_receiver <ready-file> <timeout-ms> [count] [class-guid]\n", stderr);
        return ERROR_INVALID_PARAMETER;
    }
    // Taken before setup, so window creation and registration count against the timeout too.
    DWORD start = ::GetTickCount();

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = receive;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"sim_arrival_receiver";
    if (!::RegisterClassW(&windowClass)) return fail("RegisterClassW");
    // `HWND_MESSAGE` makes a message-only window: never shown, yet it can receive device
    // notifications registered by its handle.
    OwnedWindow window(::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                         nullptr, windowClass.hInstance, nullptr));
    if (!window) return fail("CreateWindowExW");

    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = interfaceClass;
    // Only arrivals of `interfaceClass` reach the window from here on.
    OwnedNotification notification(
        ::RegisterDeviceNotificationW(window.get(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE));
    if (!notification) return fail("RegisterDeviceNotificationW");

    // The ready file is created only after registration, so a test that waits for it cannot inject
    // an arrival before the window listens. The empty file is closed at once; its existence is the
    // signal.
    platform::UniqueHandle ready(
        ::CreateFileW(args.get()[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!ready) return fail("CreateFileW");
    ready.reset();

    // Unsigned subtraction keeps `elapsed` right across a `GetTickCount` wrap. Example: timeout
    // 5000 and 1200 ms gone: the wait lasts at most 3800 ms, or ends early on any message, and
    // every queued message is dispatched before the count is checked again.
    while (received < count) {
        DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= timeoutMs) return 1;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    }
    return 0;
}
