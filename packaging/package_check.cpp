// The release's check of a firmware package: the checks the service makes of a
// package's own name and bytes, with the service's own code, so that no MSI
// carries a package the service would pass over.
//   package_check FILE.dfu
// Exit 0 and a line naming the package when the service would use it; 1 and
// the record the service would write when it would pass it over; 2 when the
// file cannot be read or on a usage error.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "packages/dfu_suffix.h"
#include "packages/version.h"

namespace {

// The service's record for the package: `format` (ASCII) with `path` for its %s.
std::string record(const wchar_t* format, const std::string& path) {
    std::string text;
    for (const wchar_t* c = format; *c != L'\0'; ++c) {
        if (c[0] == L'%' && c[1] == L's') {
            text += path;
            ++c;
        } else {
            text += static_cast<char>(*c);
        }
    }
    return text;
}

int refuse(const wchar_t* format, const std::string& path) {
    std::fprintf(stderr, "the service would pass this package over: %s\n", record(format, path).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.dfu\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    // The service reads the version from the package's full path; in the
    // folder the MSI installs into, only its name can match the pattern.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::wstring wide;
    for (unsigned char c : name) wide += static_cast<wchar_t>(c);  // narrowed back byte for byte
    std::string version;
    if (!findPackageVersion(wide, version)) {
        return refuse(L"Failed to get version from DFU file: %s", path);
    }
    std::ifstream file(path, std::ios::binary);
    std::string bytes;
    if (file) bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (!file || file.bad()) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 2;
    }
    SuffixVerdict verdict = checkDfuFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (const wchar_t* problem = suffixPassOverRecord(verdict)) return refuse(problem, path);
    std::printf("package usable: %s (version %s, DFU suffix and CRC good)\n", path.c_str(), version.c_str());
    return 0;
}
