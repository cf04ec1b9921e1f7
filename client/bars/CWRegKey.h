// One value of the bar-state profile as a layout file keeps it: section, entry and integer.
#pragma once

#include <cstdint>
#include <string>

struct CWRegKey {
    // The value of an entry that did not exist when the layout was captured.
    static constexpr std::int32_t kAbsent = -1;

    std::string section;
    std::string entry;
    std::int32_t value = kAbsent;

    bool operator==(const CWRegKey&) const = default;
};
