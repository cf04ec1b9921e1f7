// Draws screen frames into a picture: every block of a checked frame is decoded (raw or
// compressed pixel bits of the header's depth, or JPEG) and copied 1:1 at its place. A block
// that does not decode to exactly its own size is not drawn; the others are.
#pragma once

#include <QImage>
#include <QRect>
#include <span>

#include "base/BaseTypes.h"
#include "screen/ScreenMessages.h"

namespace screen {

// Draws the frame into target (32-bit, at least the frame's area) and returns the union of
// the blocks drawn, in cast-area coordinates; empty when nothing was drawn (a frame that fails
// its checks draws nothing).
QRect DrawScreenFrame(QImage& target, std::span<const BYTE> body);
QRect DrawScreenFrame(QImage& target, const FrameView& frame);

}  // namespace screen
