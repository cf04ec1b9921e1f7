// One picture held as a packed device-independent bitmap (info header, colour table, rows
// bottom-up, each row padded to 4 bytes), read from BMP files and drawn unscaled, stretched
// or with its key colour left out.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <memory>
#include <vector>

#include "base/BaseTypes.h"
#include "shell/ColorRef.h"
#include "shell/DibFormat.h"

class CPalette;
class QIODevice;
class QPainter;

class CDIB {
  public:
    static constexpr int kMaxColors = 256;
    // The header block: the 40-byte header and room for 256 colour entries.
    static constexpr int kHeaderBlockBytes = 40 + kMaxColors * 4;
    // Pictures larger than these are refused (a file is never trusted for an allocation).
    static constexpr int kMaxDimension = 32767;
    // Reading any accepted file allocates at most this much for its rows (a short file's missing
    // rows are zeros, so the announced size counts).
    static constexpr qint64 kDefaultMaxBitsBytes = 64LL * 1024 * 1024;
    // Above this many pixels a picture is drawn from a nearest-neighbour sample of what is
    // visible, never converted whole.
    static constexpr qint64 kWholeConversionPixels = 4LL * 1024 * 1024;

    CDIB();
    virtual ~CDIB();
    CDIB(const CDIB&) = delete;
    CDIB& operator=(const CDIB&) = delete;

    // Reads a BMP image from the device's current position. With a palette given, builds it
    // from the colour table afterwards (its result does not change the result). On any
    // failure the object is left empty and FALSE returned.
    virtual BOOL Read(QIODevice& file, CPalette* palette = nullptr, BYTE flags = 0);
    virtual BOOL Load(const QString& path, CPalette* palette = nullptr, BYTE flags = 0);
    virtual BOOL MakePalette(CPalette* palette, BYTE flags);
    virtual BOOL MapToPalette(CPalette* palette);
    // source with y counted from the top; an empty source (zero width and height) is the
    // whole picture.
    virtual void Draw(QPainter* dc, int x, int y, CPalette* palette, QRect source,
                      DWORD rop = SRCCOPY);
    virtual void StretchDraw(QPainter* dc, QRect destination, CPalette* palette, QRect source);
    // Like StretchDraw, leaving the destination unchanged where the picture has the colour of
    // the source's bottom-left pixel. 1, 4, 8 and 24-bit pictures only.
    virtual void DrawTransparent(QPainter* dc, QRect destination, CPalette* palette, QRect source);
    // Copies a rectangle of bytes (8-bit pictures) into target; with transparent set, source
    // bytes equal to the rectangle's bottom-left byte leave the target byte unchanged. Nothing
    // happens unless both rectangles lie inside their pictures.
    virtual void CopyBits(CDIB* target, int targetX, int targetY, int width, int height,
                          int sourceX, int sourceY, BOOL transparent);
    // An empty 8-bit picture whose colour table holds the palette's first 256 entries.
    virtual BOOL Create(int width, int height, CPalette* palette);
    virtual void Free();
    // Fills the 8-bit picture from a device picture, each pixel mapped to its nearest palette
    // entry, over the rows and columns the two have in common.
    virtual BOOL CopyFromBitmap(const QImage& bitmap, CPalette* palette);
    virtual int GetWidth() const;
    virtual int GetHeight() const;

    bool IsValid() const { return header_ != nullptr && !bits_.empty(); }
    const BITMAPINFOHEADER* GetHeader() const;
    RGBQUAD* GetColorTable();
    const RGBQUAD* GetColorTable() const;
    BYTE* GetBits();
    const BYTE* GetBits() const;
    int GetBytesPerLine() const;
    int GetNumColors() const;
    int GetBitCount() const;
    // Address of the pixel byte at (x, y), y from the top; null outside the picture.
    BYTE* GetPixelAddress(int x, int y);

    // Takes a picture built elsewhere (the GIF frames): header, colours and rows as stored.
    // FALSE (and empty) when they do not fit together.
    BOOL Attach(const BITMAPINFOHEADER& header, const RGBQUAD* colours, int colourCount,
                std::vector<BYTE> bits);
    // The part source (y from the top, clipped to the picture) as a 32-bit image; a null
    // image when nothing is left.
    QImage ToImage(const QRect& source) const;
    // The source rectangle as an image of size out (each pixel the source pixel under its
    // centre, as an unsmoothed stretch picks it).
    QImage SampledImage(const QRect& source, const QSize& out) const;
    QImage ToImage() const { return ToImage(QRect(0, 0, GetWidth(), GetHeight())); }
    // Colour of the pixel at (x, y), y from the top; 0 outside the picture.
    COLORREF PixelColour(int x, int y) const;

    // Colour entries that belong to a header: biClrUsed or 256 for 8 bits, 2 and 16 for 1
    // and 4 bits, none otherwise.
    static int ColorCountOf(const BITMAPINFOHEADER& header);
    // Upper bound of the pixel rows of one picture; lowered by the fuzzer.
    static void SetMaxBitsBytes(qint64 bytes);

  private:
    struct HeaderBlock {
        BITMAPINFOHEADER header;
        RGBQUAD colours[kMaxColors];
    };
    static_assert(sizeof(HeaderBlock) == kHeaderBlockBytes);

    bool Allocate(int width, int height, int bits, qint64 bitsBytes);
    QRect WholeOr(const QRect& source) const;
    // The area converted for drawing into a target of that size: whole when small, sampled
    // at the target's size when large; null when even that would be too large.
    QImage ImageForTarget(const QRect& area, const QSizeF& target) const;
    static QRect VisibleRect(QPainter* dc);

    std::unique_ptr<HeaderBlock> block_;
    BITMAPINFOHEADER* header_ = nullptr;
    std::vector<BYTE> bits_;
};
