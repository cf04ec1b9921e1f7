// Values shared by every whiteboard drawing object: type ids, state flags, style values and
// the packed point form (x in the low, y in the high 16 bits, both signed).
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"

// Object type ids, as carried in records and files.
inline constexpr DWORD kGraphSelect = 0;
inline constexpr DWORD kGraphPencil = 2;
inline constexpr DWORD kGraphLine = 3;
inline constexpr DWORD kGraphRect = 4;
inline constexpr DWORD kGraphRoundRect = 5;
inline constexpr DWORD kGraphCircle = 6;
inline constexpr DWORD kGraphEllipse = 7;
inline constexpr DWORD kGraphTextBox = 8;
inline constexpr DWORD kGraphPicture = 12;
inline constexpr DWORD kGraphGroup = 13;
inline constexpr DWORD kGraphBackPicture = 15;

// Object state flags.
inline constexpr DWORD kFlagCreating = 1;
inline constexpr DWORD kFlagSelected = 2;
inline constexpr DWORD kFlagMoving = 4;
inline constexpr DWORD kFlagEditing = 8;

// Brush styles: hollow, solid, or a hatch index 0 to 5.
inline constexpr int kBrushHollow = 16;
inline constexpr int kBrushSolid = 17;
inline constexpr int HS_HORIZONTAL = 0;
inline constexpr int HS_VERTICAL = 1;
inline constexpr int HS_FDIAGONAL = 2;
inline constexpr int HS_BDIAGONAL = 3;
inline constexpr int HS_CROSS = 4;
inline constexpr int HS_DIAGCROSS = 5;

// Pen styles.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;

// Style defaults of a new object.
inline constexpr DWORD kDefaultPenColour = 0x000000;
inline constexpr DWORD kDefaultFillColour = 0xFF0000;
inline constexpr int kDefaultPenWidth = 2;

// Key state bit of mouse events: Shift held.
inline constexpr UINT MK_SHIFT = 0x0004;

// Half the side of a handle square, in pixels.
inline constexpr int kHandleHalf = 4;
// Added to the pen width when an object's bounds are taken.
inline constexpr int kBoundsMargin = 4;

struct GraphPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const GraphPoint&, const GraphPoint&) = default;
};

// Packing keeps the low 16 bits of each coordinate.
constexpr DWORD PackPoint(int x, int y) {
    return (static_cast<DWORD>(static_cast<std::uint16_t>(y)) << 16) |
           static_cast<std::uint16_t>(x);
}
constexpr GraphPoint UnpackPoint(DWORD packed) {
    return {static_cast<std::int16_t>(packed & 0xFFFF), static_cast<std::int16_t>(packed >> 16)};
}
