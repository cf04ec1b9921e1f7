// The base of the screen broadcast sender: grabs an area of the screen and hands back the
// parts that changed since the last grab, each as a packed device-independent bitmap (info
// header, colour table, 24-bit bottom-up rows). The grab itself belongs to the derived class
// (the X11 grabber of the screen caster); the change detection is here: the area is cut into
// 32 × 32 tiles, a tile counts as changed when any of its pixels differs from the previous
// grab, and the changed tiles are merged into at most 32 rectangles that cover them all with
// as little unchanged area as the merging finds.
#pragma once

#include <QImage>
#include <QRect>

#include <span>
#include <vector>

#include "base/BaseTypes.h"
#include "shell/CPalette.h"
#include "shell/DibFormat.h"

struct ScreenBlock {
    QRect rect;             // screen coordinates
    std::vector<BYTE> dib;  // header, colour table, bits
    const BITMAPINFOHEADER* Header() const {
        return reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
    }
};

class CGetMotionScreen {
  public:
    static constexpr int kMaxBlocks = 32;
    static constexpr int kTileSize = 32;
    static constexpr int kJpegFormat = 4;

    CGetMotionScreen() = default;
    virtual ~CGetMotionScreen() = default;
    CGetMotionScreen(const CGetMotionScreen&) = delete;
    CGetMotionScreen& operator=(const CGetMotionScreen&) = delete;

    // format 4 for JPEG blocks, else quality / 20; level (quality mod 20) × 5.
    void SetFormat(int format, int level);
    int Format() const { return format_; }
    int Level() const { return level_; }

    virtual BOOL StartGetScreen();
    virtual void EndGetScreen();
    // The changed parts of area (all of it with full, or on the first grab of an area); blocks
    // is empty when nothing changed. FALSE when the area cannot be grabbed.
    BOOL GetScreen(const QRect& area, std::vector<ScreenBlock>& blocks, BOOL full);

    // Entries of the colour table that follows the header (0 for more than 8 bits).
    static int PaletteColorCount(const BITMAPINFOHEADER* info);
    // Bytes of the rows of a picture.
    static DWORD ImageSize(int width, int height, int bits);
    // Makes palette from the colour table of a packed bitmap; the number of entries, 0 when it
    // has none or the table does not fit the bytes given.
    static int CreatePalette(std::span<const BYTE> packedDib, CPalette* palette, BYTE flags);
    // Rectangles (in tile units' pixels, clipped to size) covering every dirty tile of a grid
    // of columns × rows tiles, at most kMaxBlocks of them.
    static std::vector<QRect> MergeTiles(const std::vector<bool>& dirty, int columns, int rows,
                                         QSize size);
    // A 24-bit packed bitmap of part of an image.
    static std::vector<BYTE> PackRows(const QImage& image, const QRect& part);

  protected:
    // The area in 32-bit pixels; a null image when it cannot be read.
    virtual QImage GrabArea(const QRect& area) = 0;
    // The same into an image of the area's size that the caller keeps from grab to grab (no
    // new buffer each time), or an image that looks at the grabber's own buffer until the next
    // grab (read only); false when it cannot be read.
    virtual bool GrabAreaInto(const QRect& area, QImage& into) {
        into = GrabArea(area);
        return !into.isNull();
    }

  private:
    int format_ = 0;
    int level_ = 0;
    bool started_ = false;
    QImage previous_;  // own copy of the last grab
    QImage spare_;     // the buffer of the next grab
    QRect previousArea_;
};
