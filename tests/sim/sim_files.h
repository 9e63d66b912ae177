// The simulator's own file steps; for the rest (the folder it runs from,
// whole-file reads, UTF-8) it uses the Windows test programs' support library.
#pragma once

#include <string>

namespace sim {

// Replaces the file's content as one step: written beside it, then moved over it.
bool replaceFile(const std::wstring& path, const std::string& bytes);
// Appends with one write, so records of separate runs never mix.
bool appendToFile(const std::wstring& path, const std::string& bytes);
bool isRegularFile(const std::wstring& path);

}  // namespace sim
