// Draws decoded video pictures stretched (bilinear) into a rectangle of a target surface: the
// play window's picture area (zoom, fit) or a whole monitor (full screen). A picture is first
// copied upright into a texture image by the copy rule, then painted with QPainter into the
// target image, which the owner shows on the interface thread.
//
// No lock of its own: the owner serialises set-up (interface thread) and drawing (decode
// thread) with its render lock.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include "base/BaseTypes.h"

struct SwsContext;

class CDDrawRenderer {
  public:
    CDDrawRenderer() = default;
    ~CDDrawRenderer();
    CDDrawRenderer(const CDDrawRenderer&) = delete;
    CDDrawRenderer& operator=(const CDDrawRenderer&) = delete;

    // Source formats: 16-bit, 24-bit blue-green-red (the play windows' pictures), 32-bit.
    static constexpr int kSource16 = 1;
    static constexpr int kSource24 = 2;
    static constexpr int kSource32 = 3;
    // The windowed target's size.
    static constexpr int kWindowTargetWidth = 800;
    static constexpr int kWindowTargetHeight = 600;

    // Set-up for drawing into a rectangle of a window of this client size; pictures are
    // width × height. TRUE with nothing set up for an empty client or picture size.
    BOOL InitForWindow(QSize client, int width, int height);
    // Set-up for full screen over a monitor's geometry (any size).
    BOOL InitForMonitor(const QRect& monitor, int width, int height);
    BOOL SetSourceFormat(int code) {
        sourceFormat_ = code;
        return TRUE;
    }
    // Draws one picture (bottom-up rows of width × 3 bytes) over the whole target, or
    // stretched into rect (target coordinates). FALSE when not set up.
    BOOL DrawFrame(const BYTE* picture);
    BOOL DrawFrameInRect(const BYTE* picture, const QRect& rect);
    BOOL Release();
    BOOL IsReady() const { return ready_ ? TRUE : FALSE; }
    // The picture size the renderer was set up for: a picture of another size needs a new
    // set-up before it is drawn (its buffer is read as width × height × 3 bytes).
    QSize SourceSize() const { return QSize(width_, height_); }
    // The target as last drawn (shares data; copy before keeping it across a draw).
    const QImage& Target() const { return target_; }
    QRect MonitorRect() const { return monitor_; }

    // The copy rule: source rows bottom-up, surface rows top-down (source row i goes to surface
    // row height − 1 − i). 16-bit surfaces take 5-6-5 from 24/32-bit sources, 24-bit rows are
    // copied as they are, 32-bit surfaces take 24-bit pixels into their first three bytes or
    // 32-bit rows as they are; other combinations copy nothing.
    static void CopyFrameToSurface(const BYTE* source, BYTE* destination, int sourceFormat,
                                   int destinationBits, int width, int height, int pitch);

  private:
    bool ready_ = false;
    int sourceFormat_ = kSource24;
    int width_ = 0;
    int height_ = 0;
    QRect monitor_;
    QImage texture_;
    QImage target_;
    // The stretch straight from the picture into the target (bilinear, one pass), for a
    // rectangle that lies inside the target; kept for its sizes.
    SwsContext* sws_ = nullptr;
    QSize swsTo_;
};

// Where a play window draws its picture (the frame geometry): the picture scaled by zoom
// percent, or fitted to the client keeping its proportions, held within 800 × 600 with its
// proportions kept, and centred (negative offsets when larger than the client).
QRect VideoDisplayRect(QSize client, int width, int height, int zoom, bool fit);
