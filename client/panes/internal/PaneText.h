// Small text helpers of the panes.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

namespace panetext {

// "hh:mm:ss" of the time since loginMs (hours modulo 24); "00:00:00" before any login
// (loginMs 0).
QString ElapsedClock(std::uint32_t loginMs, std::uint32_t nowMs);
// A fixed-size name field: up to its first NUL, never beyond size bytes.
QString FixedField(const char* field, std::size_t size);

}  // namespace panetext
