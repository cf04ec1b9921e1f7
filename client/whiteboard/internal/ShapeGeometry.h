// Geometry shared by the shapes: the box outline hit band and the figure rectangles in the
// painter's pixel convention.
#pragma once

#include <QRectF>

#include "whiteboard/GraphRect.h"
#include "whiteboard/GraphTypes.h"

// The normalised rectangle of two corners.
GraphRect CornerRect(GraphPoint a, GraphPoint b);
// The outline path of a figure in that rectangle: right and bottom exclusive, as the
// platform draws boxes and ellipses.
QRectF FigureRect(GraphPoint a, GraphPoint b);
// A box's hit: filled anywhere in bounds; hollow only in the band of bounds minus bounds
// shrunk by 2 × (pen width + 4).
bool BoxHit(const GraphRect& bounds, int penWidth, bool filled, int x, int y);
