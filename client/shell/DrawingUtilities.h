// Drawing helpers shared by several windows: line ends (arrowheads, diamonds, circles),
// callout balloons, copies between a picture and a painter, and one address comparison.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <vector>

#include "base/BaseTypes.h"
#include "shell/ColorRef.h"

class QPainter;

// One pointer of a callout balloon. Sides clockwise: 1 top, 2 right, 3 bottom, 4 left.
struct CALLOUT_POINTER {
    int tipX;
    int tipY;
    int side;
    int offset;
    int width;
};

inline constexpr double kArrowHeadAngle = 0.38;  // radians either side of the line
inline constexpr int kMaxCalloutPointers = 2;

// Line-end shapes and which ends get them.
inline constexpr int kLineEndNone = 0;
inline constexpr int kLineEndArrow = 1;
inline constexpr int kLineEndArrow2 = 2;
inline constexpr int kLineEndDiamond = 3;
inline constexpr int kLineEndCircle = 4;
inline constexpr int kEndsFirst = 0;
inline constexpr int kEndsSecond = 1;
inline constexpr int kEndsBoth = 2;

// Tip (points[0]) and barbs of an arrowhead of the given length at (x2, y2) for the line
// from (x1, y1). A line of zero length has no direction: all three points are the tip.
void ArrowHeadPoints(int x1, int y1, int x2, int y2, QPoint points[3], int length);

// Size of the line-end shapes for a pen width.
constexpr int LineEndSize(int penWidth) {
    return penWidth * 4 + 2;
}

// Draws the end shapes of the line (not the line itself). An arrowhead on a line of zero
// length is not drawn.
void DrawLineEnds(QPainter* dc, int x1, int y1, int x2, int y2, int shape, int ends, int penWidth,
                  COLORREF penColour, COLORREF fillColour);
// The same under the name the annotation code uses.
void DrawArrowLine(QPainter* dc, int x1, int y1, int x2, int y2, int headStyle, int ends,
                   int penWidth, COLORREF penColour, COLORREF brushColour);

// A point on one side of rect (left, top, x + width, y + height): at offset from the side's
// clockwise start, or at offset + width without start. A side outside 1 to 4 gives the
// top-left corner.
QPoint CalloutSidePoint(const QRect& rect, int side, int offset, int width, BOOL start);
// -1, 0 or 1: by side, then by offset.
int CompareCalloutPointers(const CALLOUT_POINTER& a, const CALLOUT_POINTER& b);
// The balloon's outline, clockwise from the top-left corner. At most two pointers are taken;
// pointers on a side outside 1 to 4 are left out.
std::vector<QPoint> CalloutOutline(const QRect& rect, int count, const QPoint* tips,
                                   const int* sides, const int* offsets, const int* widths);
void DrawCallout(QPainter* dc, const QRect& rect, int count, const QPoint* tips, const int* sides,
                 const int* offsets, const int* widths, COLORREF outlineColour,
                 COLORREF fillColour);

// TRUE when bytes 1, 2 and 3 (memory order) of the two addresses are equal: for addresses in
// network byte order, the last three parts of the dotted form.
BOOL SameLastThreeOctets(DWORD a, DWORD b);
BOOL SameSubnet(DWORD a, DWORD b);

// Copies rect of the source picture into bitmap (rect's size; parts outside the source are
// black). FALSE for an empty rectangle.
BOOL CaptureBackground(const QImage& source, const QRect& rect, QImage* bitmap);
// Copies bitmap from (x, y) into rect of dc. FALSE without a bitmap.
BOOL BlitBitmap(QPainter* dc, const QRect& rect, const QImage& bitmap, int x, int y);
