// The picture frame of a skinned bar: how the margins follow from the skin picture and the
// rectangle inside it, how the picture is cut and stretched around a bar of any size, and
// where the level meter goes. Pure drawing on a QPainter, so it can be checked on images.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

#include "config/SkinLayout.h"

namespace bars_internal {

struct SkinFrame {
    QImage picture;
    // The rectangle of the picture that lies inside the frame, in picture coordinates.
    QRect inner;
    // Widths of the frame borders on the bar.
    int top = 5, left = 5, right = 5, bottom = 5;
    int topCorner = 0;     // unstretched left piece of the top strip
    int bottomCorner = 0;  // the same for the bottom strip
    // Where the picture has no rows for the sides and bottom (a caption-strip picture), those
    // borders are filled with this colour.
    QColor edgeColour;

    bool Valid() const { return !picture.isNull(); }
};

// The width of the column that is stretched in the top and bottom strips.
inline constexpr int kStretchColumn = 5;

// Margins and corners from the picture. The inner rectangle is held inside the picture; one
// that describes no area inside it (as a picture that is only a caption strip has) makes the
// whole picture the top strip, with thin plain borders below it.
SkinFrame MakeSkinFrame(const QImage& picture, const RectValue& inner, int topCorner,
                        int bottomCorner);

// Paints the frame around a bar of the given size (bar coordinates from (0, 0)).
void PaintSkinFrame(QPainter& painter, const SkinFrame& frame, QSize barSize);

// The level meter's rectangle in the picture. A proper rectangle is taken as it is; numbers
// whose right edge lies left of the left one are read as the distance of the meter's left edge
// from the picture's right end, its top, width and height. Held inside the picture.
QRect MeterRectInPicture(const RectValue& volume, QSize pictureSize);
// The meter on the bar: the picture's rectangle moved with the bar's right edge.
QRect MeterRectOnBar(const QRect& inPicture, QSize pictureSize, QSize barSize);
// Pixels of the meter filled for a level (a 16-bit sample amplitude, sign ignored).
int MeterFill(int level, int meterWidth);

}  // namespace bars_internal
