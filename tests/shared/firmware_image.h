// The firmware image inside the tests' packages: a few bytes of image and a
// version field. The simulated device reads the field from the package it is
// given, as a device runs what was written into it: its version never comes
// from the package's file name. Plain text, so a shell script writes the same
// (tests/e2e/lib.sh, write_package); the DFU suffix goes after it.
#pragma once

#include <string>

// "Z48 firmware version: 1.2.0" on a line of its own.
inline const char kFirmwareVersionField[] = "Z48 firmware version: ";

// The image of firmware at `version`; without a version, firmware that
// declares none. Padded with image lines to at least `size` bytes.
inline std::string firmwareImage(const std::string& version, std::size_t size = 0) {
    std::string image = "Z48 firmware image\n";
    if (!version.empty()) image += kFirmwareVersionField + version + "\n";
    while (image.size() < size) image += "Z48 firmware image " + std::to_string(image.size()) + "\n";
    return image;
}

// The version the image's field holds: empty when it has none.
inline std::string firmwareVersion(const std::string& bytes) {
    std::size_t at = bytes.find(kFirmwareVersionField);
    if (at == std::string::npos) return {};
    at += sizeof kFirmwareVersionField - 1;
    std::size_t end = bytes.find('\n', at);
    return bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
}
