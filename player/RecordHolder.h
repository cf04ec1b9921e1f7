// One record on its way to the main view: the course engine and the live receiver both make
// these. The holder owns a copy of the data.
#pragma once

#include <span>
#include <vector>

#include "base/BaseTypes.h"

struct RECORD_HOLDER {
    std::vector<BYTE> data;
    DWORD time = 0;          // ms since the recording started; 0 for live data and end notices
    DWORD sourceUserId = 0;  // 0 for played recordings; the sender's id for live data

    RECORD_HOLDER() = default;
    RECORD_HOLDER(std::span<const BYTE> bytes, DWORD t, DWORD sender)
        : data(bytes.begin(), bytes.end()), time(t), sourceUserId(sender) {}
};
