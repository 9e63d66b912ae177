// A stand-in for the DFU tool. What it does comes from its first argument when
// that names a behaviour, otherwise from "stand_in.cfg" beside it: the first
// line names the behaviour, the rest of the file is the text to print.
//
//   print       prints the text and exits
//   bulk        prints 10 000 bytes ("a".."z" repeated) in one write
//   zero        prints "before", a zero byte, "after\n" in one write
//   silent      exits without printing
//   hang        prints the text and "pid=N\n", then never exits
//   grandchild  starts a copy of itself that hangs (it keeps standard output),
//               prints the text, then exits
//   hang-first  the first start (no "stand_in.ran" beside it) creates that file
//               and hangs; later starts print the text
//   startup     prints "flags=F show=S" from its start-up information, and
//               "stderr" on standard error
//   args        prints each argument after the program's name as hexadecimal
//               UTF-16 code units, one argument per line
//   environment prints "PATH=..." and "Z48_MARK=..." from its environment
//               (UTF-8), and how many variables are named PATH in any case
#include <windows.h>

#include <cstdio>
#include <string>

#include "win_test_support.h"

namespace {

void writeOut(DWORD which, const std::string& bytes) {
    DWORD written = 0;
    WriteFile(GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void print(const std::string& bytes) { writeOut(STD_OUTPUT_HANDLE, bytes); }

std::wstring ownPath() {
    wchar_t path[32768];
    DWORD length = GetModuleFileNameW(nullptr, path, 32768);
    return std::wstring(path, length);
}

std::string narrow(const wchar_t* text) {
    std::string out;
    for (; *text != L'\0'; ++text) out += static_cast<char>(*text);
    return out;
}

[[noreturn]] void hang(const std::string& text) {
    print(text + "pid=" + std::to_string(GetCurrentProcessId()) + "\n");
    for (;;) Sleep(INFINITE);
}

int startGrandchild(const std::string& text) {
    std::wstring commandLine = L"\"" + ownPath() + L"\" hang";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    DWORD error = wintest::startOnceMoreOnWineFailure(wintest::toUtf8(commandLine), [&]() -> DWORD {
        return CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                              &started)
                   ? 0
                   : GetLastError();
    });
    if (error != 0) return 4;
    platform::UniqueHandle thread(started.hThread), process(started.hProcess);
    print(text + "child=" + std::to_string(GetCurrentProcessId()) + "\n");
    return 0;
}

void printArguments(int argc, wchar_t** argv) {
    static const char digits[] = "0123456789abcdef";
    for (int i = 1; i < argc; ++i) {
        std::string line;
        for (const wchar_t* c = argv[i]; *c != L'\0'; ++c) {
            unsigned unit = static_cast<unsigned>(*c) & 0xFFFF;
            for (int shift = 12; shift >= 0; shift -= 4) line += digits[(unit >> shift) & 0xF];
        }
        print(line + "\n");
    }
}

void printEnvironment() {
    int paths = 0;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
        if (_wcsnicmp(entry, L"PATH=", 5) == 0) ++paths;
    }
    FreeEnvironmentStringsW(block);
    for (const wchar_t* name : {L"PATH", L"Z48_MARK"}) {
        wchar_t value[32768];
        DWORD length = GetEnvironmentVariableW(name, value, 32768);
        print(wintest::toUtf8(std::wstring(name) + L"=" + std::wstring(value, length < 32768 ? length : 0)) +
              "\n");
    }
    print("paths=" + std::to_string(paths) + "\n");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::string mode;
    std::string text;
    static const char* const kModes[] = {"print",      "bulk",       "zero",    "silent", "hang",
                                         "grandchild", "hang-first", "startup", "args",   "environment"};
    if (argc > 1) {
        for (const char* known : kModes) {
            if (narrow(argv[1]) == known) mode = known;
        }
    }
    if (!mode.empty()) {
        if (argc > 2) text = narrow(argv[2]);
    } else {
        std::string config = wintest::readFileText(wintest::programFolder() + L"stand_in.cfg");
        std::size_t lineEnd = config.find('\n');
        mode = config.substr(0, lineEnd);
        if (!mode.empty() && mode.back() == '\r') mode.pop_back();
        if (lineEnd != std::string::npos) text = config.substr(lineEnd + 1);
    }

    if (mode == "print") {
        print(text);
    } else if (mode == "bulk") {
        std::string bytes(10000, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
        print(bytes);
    } else if (mode == "zero") {
        print(std::string("before\0after\n", 13));
    } else if (mode == "silent") {
    } else if (mode == "hang") {
        hang(text);
    } else if (mode == "grandchild") {
        return startGrandchild(text);
    } else if (mode == "hang-first") {
        std::wstring marker = wintest::programFolder() + L"stand_in.ran";
        if (GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES) {
            wintest::writeFileBytes(marker, "");
            hang("");
        }
        print(text);
    } else if (mode == "startup") {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        GetStartupInfoW(&startup);
        print("flags=" + std::to_string(startup.dwFlags) + " show=" + std::to_string(startup.wShowWindow) +
              "\n");
        writeOut(STD_ERROR_HANDLE, "stderr\n");
    } else if (mode == "args") {
        printArguments(argc, argv);
    } else if (mode == "environment") {
        printEnvironment();
    } else {
        return 3;
    }
    return 0;
}
