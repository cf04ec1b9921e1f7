// The desktop platform's pens and hatch brushes made with Qt: dashes only on pens one pixel
// wide (wider styled pens draw solid), round ends and joins on wide pens, 8 × 8 hatch
// patterns anchored at the page origin with transparent gaps.
#pragma once

#include <QBrush>
#include <QPen>

#include "shell/ColorRef.h"

class QPainter;

QPen MakeGdiPen(int style, int width, COLORREF colour);
// Hollow (16) gives Qt::NoBrush, solid (17) a solid brush, 0 to 5 a hatch; other values draw
// no fill.
QBrush MakeGdiBrush(int style, COLORREF colour);
// Whether the hatch pattern of index sets the pixel (x, y) of the page.
bool HatchPixelSet(int hatch, int x, int y);
// Shared painter set-up of every object: no anti-aliasing, transparent background.
void PrepareGdiPainter(QPainter* dc);
