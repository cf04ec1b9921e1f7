// The pictures of the tool strip's boxes, drawn here: one strip per box, pictures left to
// right, magenta where the picture is transparent.
#pragma once

#include <QImage>

#include "base/BaseTypes.h"
#include "shell/ColorRef.h"

inline constexpr COLORREF kToolBoxImageKey = RGB(255, 0, 255);
inline constexpr int kToolImageWidth = 16;
inline constexpr int kStyleImageWidth = 56;
inline constexpr int kToolBoxImageHeight = 15;

// Delete, Pencil, Line, Rectangle, Round rectangle, Circle, Ellipse, Text.
QImage ToolStrip();
// One picture per entry of the value lists.
QImage WidthStrip(const int* widths, int count);
QImage PenStyleStrip(const int* styles, int count);
QImage BrushStrip(const int* brushes, int count);
