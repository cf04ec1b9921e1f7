// Mapping modes of the scrolling windows: how logical (page) units map to device pixels.
#pragma once

#include <QPoint>
#include <QSize>
#include <QTransform>

inline constexpr int MM_SCALETOFIT = -1;
inline constexpr int MM_TEXT = 1;
inline constexpr int MM_LOMETRIC = 2;
inline constexpr int MM_HIMETRIC = 3;
inline constexpr int MM_LOENGLISH = 4;
inline constexpr int MM_HIENGLISH = 5;
inline constexpr int MM_TWIPS = 6;
inline constexpr int MM_ISOTROPIC = 7;
inline constexpr int MM_ANISOTROPIC = 8;

// Logical units per inch of the fixed metric modes (y grows upwards in them); 0 for the
// others, which map one unit to one pixel unless extents say otherwise.
double LogicalUnitsPerInch(int mapMode);

// The size in device pixels of a logical size under a fixed mode (MM_SCALETOFIT and the
// extent modes map 1:1 here). Heights of the metric modes come out negative, as the
// y axis points up.
QSize LogicalToDeviceSize(int mapMode, QSize logical, double dpiX, double dpiY);

// Logical to device mapping without the origin: for MM_SCALETOFIT the total logical size is
// stretched onto the total device size.
QTransform MapModeTransform(int mapMode, QSize totalLogical, QSize totalDevice, double dpiX,
                            double dpiY);
