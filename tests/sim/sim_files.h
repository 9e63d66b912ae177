// Files and text for the simulator: the folder it runs from, whole-file reads
// and writes, UTF-8 both ways.
#pragma once

#include <string>

namespace sim {

// The folder of the running program, with a trailing backslash. Empty on failure.
std::wstring programFolder();

// The whole file, or false when it cannot be read (error in *error).
bool readWholeFile(const std::wstring& path, std::string* bytes, unsigned long* error);
// Replaces the file's content as one step: written beside it, then moved over it.
bool replaceFile(const std::wstring& path, const std::string& bytes);
// Appends with one write, so records of separate runs never mix.
bool appendToFile(const std::wstring& path, const std::string& bytes);
bool isRegularFile(const std::wstring& path);

std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& text);

}  // namespace sim
