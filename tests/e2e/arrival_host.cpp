// Test host: runs the service's arrival handling and worker in a console
// process and feeds it device arrivals through a message-only window. Wine does
// not deliver device events to a service registered by its status handle, so
// whole updates are driven here, through the same control handler.
//
// Usage: arrival_host.exe READY_FILE STOP_FILE
// Writes READY_FILE once it listens for arrivals; ends when STOP_FILE exists.
#include <windows.h>

#include <dbt.h>

#include <cstdio>
#include <cstring>

#include "arrival/arrival.h"
#include "names/service_codes.h"
#include "platform/platform.h"
#include "platform/win32/owners.h"
#include "service/service_host.h"
#include "win_test_support.h"

namespace {

ServiceContext* context = nullptr;
const wchar_t* stopFile = nullptr;
constexpr UINT_PTR kStopTimer = 1;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE && wParam == DBT_DEVICEARRIVAL && lParam != 0) {
        auto* header = reinterpret_cast<DEV_BROADCAST_HDR*>(lParam);
        if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
            serviceCtrlHandler(kServiceControlDeviceEvent, kDbtDeviceArrival, header, context);
        }
        return TRUE;
    }
    if (message == WM_TIMER && wParam == kStopTimer && wintest::fileExists(stopFile)) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: arrival_host READY_FILE STOP_FILE\n");
        return 2;
    }
    stopFile = argv[2];
    context = new ServiceContext;  // lives until the process ends, like the service's
#ifdef RETRY_PAUSE_MS
    context->retryPauseMs = RETRY_PAUSE_MS;
#endif
    if (platform::createThread(updateWorker, context) != 0) return 3;

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ArrivalHost";
    if (!::RegisterClassW(&windowClass)) return 4;
    platform::win32::UniqueWindow window(::CreateWindowExW(0, L"ArrivalHost", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                                           nullptr, windowClass.hInstance, nullptr));
    if (!window) return 5;

    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    std::memcpy(&filter.dbcc_classguid, &kDeviceInterfaceClass, sizeof filter.dbcc_classguid);
    platform::win32::UniqueDeviceNotification notification(
        ::RegisterDeviceNotificationW(window.get(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE));
    if (!notification) return 6;
    ::SetTimer(window.get(), kStopTimer, 100, nullptr);
    if (!wintest::writeFileBytes(argv[1], "")) return 7;

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    // The worker may be inside a run: ending the process ends it, as for the service.
    notification.reset();
    ::ExitProcess(0);
}
