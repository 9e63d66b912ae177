// Files and text for the simulator: the folder it runs from, whole-file reads
// and writes, UTF-8 both ways (the Windows test programs' own helpers where
// they serve).
#pragma once

#include <string>

#include "win_test_support.h"

namespace sim {

using wintest::fromUtf8;
using wintest::programFolder;
using wintest::readWholeFile;
using wintest::toUtf8;

// Replaces the file's content as one step: written beside it, then moved over it.
bool replaceFile(const std::wstring& path, const std::string& bytes);
// Appends with one write, so records of separate runs never mix.
bool appendToFile(const std::wstring& path, const std::string& bytes);
bool isRegularFile(const std::wstring& path);

}  // namespace sim
