// Pictures of camera video: the colour conversion of planar YUV 4:2:0 into the casting code's
// 24-bit pictures (bottom-up blue-green-red rows, width × 3 bytes each, not padded), the
// synthetic test picture, and the hand-over to Qt.
#pragma once

#include <QImage>
#include <cstddef>
#include <span>
#include <vector>

#include "base/BaseTypes.h"

namespace video {

// BT.601 limited range, table driven (16.16 fixed point): Y plane width × height, then U and
// V planes of width × height / 4 each. Width a multiple of 4, height even; picture row 0 goes
// to the last output row. False (nothing written) for sizes that break those rules or
// buffers that are too small.
bool YUV420ToRGB24(const BYTE* y, const BYTE* u, const BYTE* v, std::span<BYTE> out, int width,
                   int height);
// The same from one I420 buffer (Y, U, V planes in a row).
bool I420ToRGB24(std::span<const BYTE> i420, std::span<BYTE> out, int width, int height);

// The synthetic camera's picture n in I420: eight vertical full-intensity bars over the top
// three quarters (white, yellow, cyan, green, magenta, red, blue, black, left to right), the
// bottom quarter black with a white square of side height / 8 that moves one side per frame,
// and the frame number in 16 black-or-white cells along the bottom edge.
std::vector<BYTE> PatternI420(int width, int height, unsigned frameNumber);
// The bar colours as 0xRRGGBB, left to right.
inline constexpr unsigned kPatternBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                                             0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
// The frame number read back from a (decoded) pattern picture; -1 when the cells are not
// readable.
int PatternFrameNumber(const QImage& picture);

// A 24-bit picture as a top-down QImage (RGB888), copied.
QImage BgrBottomUpToImage(std::span<const BYTE> bgr, int width, int height);

}  // namespace video
