// A small SDDL reader for the native tests: the owner and the DACL's entries
// of strings like "O:BAD:(A;OICI;FA;;;SY)(A;CIIO;GA;;;CO)", as the Windows
// side reads them from a descriptor. It knows the aliases, flags and rights
// the tests' rows use; anything else fails the test that uses it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace sddl {

inline std::wstring sid(const std::wstring& text) {
    static const std::map<std::wstring, std::wstring> aliases = {
        {L"SY", L"S-1-5-18"}, {L"BA", L"S-1-5-32-544"}, {L"BU", L"S-1-5-32-545"},
        {L"AU", L"S-1-5-11"}, {L"WD", L"S-1-1-0"},      {L"CO", L"S-1-3-0"},
        {L"CG", L"S-1-3-1"},  {L"OW", L"S-1-3-4"},      {L"AC", L"S-1-15-2-1"},
    };
    if (text.rfind(L"S-1-", 0) == 0) return text;
    auto found = aliases.find(text);
    EXPECT_NE(found, aliases.end()) << "unknown SID alias";
    return found == aliases.end() ? std::wstring() : found->second;
}

inline uint32_t rightsOf(const std::wstring& text) {
    if (text.rfind(L"0x", 0) == 0) return static_cast<uint32_t>(std::stoul(text.substr(2), nullptr, 16));
    static const std::map<std::wstring, uint32_t> names = {
        {L"FA", 0x1F01FF},    {L"FR", 0x120089},    {L"FW", 0x120116},    {L"FX", 0x1200A0},
        {L"GA", 0x10000000u}, {L"GX", 0x20000000u}, {L"GW", 0x40000000u}, {L"GR", 0x80000000u},
        {L"SD", 0x10000},     {L"WD", 0x40000},     {L"WO", 0x80000},
    };
    uint32_t mask = 0;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        auto found = names.find(text.substr(i, 2));
        EXPECT_NE(found, names.end()) << "unknown right";
        if (found != names.end()) mask |= found->second;
    }
    return mask;
}

// The fields of "(TYPE;FLAGS;RIGHTS;OBJECT;INHERITED OBJECT;SID)".
inline platform::AccessEntry entryOf(const std::wstring& text) {
    std::vector<std::wstring> fields;
    std::size_t start = 0;
    for (std::size_t semicolon; (semicolon = text.find(L';', start)) != std::wstring::npos;
         start = semicolon + 1) {
        fields.push_back(text.substr(start, semicolon - start));
    }
    fields.push_back(text.substr(start));
    platform::AccessEntry entry;
    EXPECT_EQ(fields.size(), 6u);
    if (fields.size() != 6) return entry;
    EXPECT_TRUE(fields[0] == L"A" || fields[0] == L"D") << "unknown entry type";
    entry.type = fields[0] == L"D" ? 1 : 0;
    entry.inheritOnly = fields[1].find(L"IO") != std::wstring::npos;
    entry.mask = rightsOf(fields[2]);
    entry.sid = sid(fields[5]);
    return entry;
}

// "O:OWNERD:(...)(...)": the owner and the DACL (no "D:" part: no DACL).
inline platform::Security read(const std::wstring& text) {
    platform::Security security;
    std::size_t dacl = text.find(L"D:");
    if (text.rfind(L"O:", 0) == 0)
        security.owner = sid(text.substr(2, dacl == std::wstring::npos ? std::wstring::npos : dacl - 2));
    security.dacl.present = dacl != std::wstring::npos;
    if (!security.dacl.present) return security;
    for (std::size_t open = text.find(L'(', dacl); open != std::wstring::npos;
         open = text.find(L'(', open + 1)) {
        std::size_t close = text.find(L')', open);
        EXPECT_NE(close, std::wstring::npos);
        if (close == std::wstring::npos) break;
        security.dacl.entries.push_back(entryOf(text.substr(open + 1, close - open - 1)));
    }
    return security;
}

}  // namespace sddl
