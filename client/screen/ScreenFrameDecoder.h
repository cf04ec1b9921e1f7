// Draws screen frames into a picture: every block of a checked frame is decoded (raw or
// compressed pixel bits of the header's depth, or JPEG) and copied 1:1 at its place. The
// decoder works a band of rows at a time: compressed blocks are restored piece by piece into a
// buffer of at most kBandBytes, so no buffer of a block's size is made for them (a JPEG block
// is decoded whole, at most the frame's area). A block whose data does not hold exactly its own
// size is not drawn: a compressed block is restored once to check it (nothing kept) and again
// to draw it.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "base/BaseTypes.h"
#include "screen/ScreenMessages.h"

namespace screen {

// The most bytes of converted pixels (and of coded rows) handed over at once.
inline constexpr std::size_t kBandBytes = 256 * 1024;

class ScreenFrameDecoder {
  public:
    // band: 32-bit, its first rows rows (each the block's width) belong at the cast-area point
    // at. Valid during the call only.
    using BandSink = std::function<void(const QImage& band, int rows, QPoint at)>;

    // Decodes every block of a checked frame into bands for sink; the union of the bands
    // handed over, in cast-area coordinates.
    QRect Decode(const FrameView& frame, const BandSink& sink);
    // The largest working buffer this decoder has made, in bytes (bands, coded rows, JPEG).
    std::size_t LargestBuffer() const { return largest_; }

  private:
    QImage& Band(int width, int rows);
    BYTE* Rows(std::vector<BYTE>& buffer, std::size_t bytes);

    QImage band_;
    std::vector<BYTE> rows_;
    std::vector<BYTE> jpeg_;
    std::size_t largest_ = 0;
};

// Draws the frame into target (32-bit, at least the frame's area) and returns the union of
// the blocks drawn, in cast-area coordinates; empty when nothing was drawn (a frame that fails
// its checks draws nothing).
QRect DrawScreenFrame(QImage& target, std::span<const BYTE> body);
QRect DrawScreenFrame(QImage& target, const FrameView& frame);
// Copies the first rows of band into target at at (nothing outside target); the rectangle
// written.
QRect PutBand(QImage& target, const QImage& band, int rows, QPoint at);

}  // namespace screen
