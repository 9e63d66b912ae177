// The DFU tool's file name; it lies beside the executable.
#pragma once

constexpr wchar_t kToolFileName[] = L"dfu-util.exe";
