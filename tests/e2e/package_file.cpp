// Firmware package files for the end-to-end scripts:
//   package_file write PATH VERSION VENDOR PRODUCT [bad-crc]
//       writes a package of about 100 KB, the firmware image of VERSION
//       (firmware_image.h), with a DFU suffix naming the given ids
//       (hexadecimal), its CRC wrong with bad-crc;
//   package_file hold PATH SECONDS READY
//       opens PATH for writing as a copier does (sharing everything, so even a
//       deletion would succeed), writes the file READY, keeps PATH open for
//       SECONDS and exits 0;
//   package_file try-write PATH
//       exits 0 when PATH opens for writing now, else with the system's error.
// Exit code 87 on a usage error.
#include <windows.h>

#include <cwchar>
#include <string>

#include "dfu_package.h"
#include "firmware_image.h"
#include "platform/win32/owners.h"
#include "win_test_support.h"

namespace {

using platform::UniqueHandle;

UniqueHandle openForWriting(const wchar_t* path) {
    return UniqueHandle(::CreateFileW(path, GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
}

uint16_t hexId(const wchar_t* text) { return static_cast<uint16_t>(std::wcstoul(text, nullptr, 16)); }

int write(int argc, wchar_t** argv) {
    if (argc != 6 && !(argc == 7 && std::wstring(argv[6]) == L"bad-crc")) return ERROR_INVALID_PARAMETER;
    std::string body = firmwareImage(wintest::toUtf8(argv[3]), 100000);
    SuffixFields fields;
    fields.vendor = hexId(argv[4]);
    fields.product = hexId(argv[5]);
    fields.crcFlip = argc == 7 ? 0x00010000u : 0u;
    if (!wintest::writeFileBytes(argv[2], withDfuSuffix(body, fields)))
        return static_cast<int>(::GetLastError());
    return 0;
}

int hold(int argc, wchar_t** argv) {
    if (argc != 5) return ERROR_INVALID_PARAMETER;
    UniqueHandle file = openForWriting(argv[2]);
    if (!file) return static_cast<int>(::GetLastError());
    if (!wintest::writeFileBytes(argv[4], "held")) return static_cast<int>(::GetLastError());
    ::Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)) * 1000);
    return 0;
}

int tryWrite(int argc, wchar_t** argv) {
    if (argc != 3) return ERROR_INVALID_PARAMETER;
    UniqueHandle file = openForWriting(argv[2]);
    return file ? 0 : static_cast<int>(::GetLastError());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"write") return write(argc, argv);
    if (mode == L"hold") return hold(argc, argv);
    if (mode == L"try-write") return tryWrite(argc, argv);
    return ERROR_INVALID_PARAMETER;
}
