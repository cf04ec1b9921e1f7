// The geometry of the video arrangements, as plain functions of rectangles and counts:
//  - the fixed grids of four, six or nine windows (the main view and three, five or eight
//    video bars) on the frame, and the automatic arrangement, which takes the grid that fits
//    the number of bars showing video;
//  - the second-monitor arrangement, where the bars showing video float in a grid filling
//    another monitor;
//  - the floating of the video bars when the frame goes full screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <vector>

#include "bars/BarState.h"
#include "base/BaseTypes.h"

namespace VideoArrangement {

// m_nVideoLayout values.
inline constexpr int kFreeLayout = -1;
inline constexpr int kAutoLayout = 0;
inline constexpr int kFourWindows = 3;
inline constexpr int kSixWindows = 5;
inline constexpr int kNineWindows = 8;
// The count of the arrangement message that means the free layout.
inline constexpr int kFreeLayoutMessageCount = 100;
// With no bar showing video, the automatic arrangement is laid out for this many.
inline constexpr int kIdleVideoCount = 3;

struct Grid {
    int columns = 0;
    int rows = 0;
    bool operator==(const Grid&) const = default;
};

// The number of video bars an arrangement shows: count for 3, 5 or 8; for the automatic
// arrangement (0) the bars showing video, or 3 when none does; other counts are held to 0..8.
int VideoCount(int count, int activeCount);
// The grid of windows for a number of video bars: 2 x 2 for up to 3, 3 x 2 for 4 or 5, 3 x 3
// for more (the main view takes one cell).
Grid FixedGrid(int videoCount);

// The cells of a fixed grid on area: first the main view's cell, then one per video bar in
// reading order. The main view takes the top cell on the side away from the video bars.
std::vector<QRect> GridCells(const QRect& area, int videoCount, bool videoOnLeft);

// The dock places for the grid: the video bars of the top row dock on the video side, one
// column each (the main view fills the rest of that row); the other rows dock at the bottom,
// full rows of bars. sizes gets each bar's wanted size (vertical for the side, horizontal for
// the bottom). Bars of ids beyond the grid are hidden.
DockPlan GridPlan(const QRect& area, const std::vector<UINT>& videoBarIds, int videoCount,
                  bool videoOnLeft, std::vector<QSize>* sizes);

// Second monitor: the grid for the number of bars (up to 4: 2 x 2, 5 or 6: 3 x 2, 7 or 8:
// 4 x 2), walked from area's top-left corner; with two bars each bar, and with 3, 5 or 7 the
// bar at index count / 2, is one cell wide and two cells high. One bar fills the area (its
// picture goes full screen); none gives nothing.
std::vector<QRect> SecondMonitorCells(const QRect& area, int count);

// Floating the video bars for full screen: each bar showing video, of the given floating size,
// is placed at the running position, which then moves right by the bar's width and 30; past
// screenWidth - 200 it returns to x 0 one bar height and 50 lower. start is where the first
// bar goes.
// The running position after a bar of the given size was placed at pos.
QPoint NextFloatPosition(QPoint pos, QSize size, int screenWidth);
std::vector<QPoint> FloatPositions(const std::vector<QSize>& sizes, int screenWidth, QPoint start);
// The floating size of a bar showing a picture of the given size.
QSize FloatSizeForPicture(QSize picture);
// The own-video bar's floating size for the camera view's preferred size.
QSize FloatSizeForOwnVideo(QSize preferred);

// The arrangement message a teacher sends: inner header word and body.
inline constexpr DWORD kArrangeWord = 0x01242801;
inline constexpr DWORD kFreeLayoutWord = 0x01242800;
std::vector<BYTE> ArrangementBody(bool listMode, int count);
std::vector<BYTE> FreeLayoutBody(bool listMode);

}  // namespace VideoArrangement
