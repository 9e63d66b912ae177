#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KeptRecord {
    std::wstring source;
    uint16_t type;
    uint32_t eventId;
    std::wstring text;
};

// The records written since the last call, in order.
std::vector<KeptRecord> takeRecords();
