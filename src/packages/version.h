// Version texts: components separated by '.' or '-', compared as numbers.
#pragma once

#include "packages/layer.h"

#include <cstdint>
#include <string>
#include <vector>

// Splits a version text into its numbers. A component is read like the C
// library reads an integer (white space, an optional '+', digits up to the
// first other character); one without digits counts 0 and one above the 32-bit
// range counts 2147483647, so no text can make this fail.
std::vector<int32_t> parseVersion(const std::wstring& version);

// True when `a` is lower than `b`: the first differing component decides, and
// otherwise the shorter list is the lower one.
bool isVersionLower(const std::wstring& a, const std::wstring& b);

// Finds the package pattern "orvo-vantorz48-(.*).dfu" (ECMAScript, unanchored,
// leftmost match, greedy group, '.' not matching '\n' or '\r') in narrowed
// text. On a match stores the group's text and returns true.
bool matchPackagePattern(const std::string& text, std::string& captured);

// Finds the package pattern in a package's full path, narrowed to the low byte
// of each character as the version is read. On a match stores the group's
// bytes (still in the ANSI code page) and returns true.
bool findPackageVersion(const std::wstring& path, std::string& captured);
