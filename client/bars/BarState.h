// The docking state of the frame's bars: which side each bar is docked on, in which row and at
// which place of the row, which bars float and where, which are shown. It is read off a
// QMainWindow, written into the bar-state profile in the section and entry names the layout
// files carry ("<prefix>-Bar<n>", "<prefix>-Summary"), read back with every value checked, and
// applied to the frame again.
//
// Profile form, for the prefix P:
//   [P-Summary]  Bars = number of "P-Bar<n>" sections, ScreenCX, ScreenCY = the screen's size
//   [P-Bar0..3]  the dock sides top, left, right, bottom: BarID = 59419..59422, Bars = number of
//                entries, Bar#<k> = the bar ids in place order with 0 between rows
//   [P-Bar4..]   one per bar: BarID, Visible, Floating, Horz (floating orientation), MRUDockID
//                (its side, or the side it last docked on), XPos, YPos (floating position)
// The sizes of the sizing bars are in their own sections (CZControlBar::SaveState).
//
// User-interface thread only.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <string_view>
#include <vector>

#include "base/BaseTypes.h"

class CZControlBar;
class IniFile;
class QMainWindow;

struct BarPlace {
    UINT id = 0;
    bool visible = true;
    bool floating = false;
    UINT side = 0;  // CZControlBar::kDockBar* when docked; for a floating bar its last side
    int row = 0;    // the row on its side, counted from the frame's edge inwards
    int order = 0;  // place in its row, left to right or top to bottom
    QPoint floatPos;
    bool horz = true;
    bool operator==(const BarPlace&) const = default;
};

struct DockPlan {
    std::vector<BarPlace> bars;
    QSize screen;
    const BarPlace* Find(UINT id) const;
};

namespace BarState {

// Profile sections hold at most this many bar sections and row entries.
inline constexpr int kMaxBarSections = 28;
inline constexpr int kMaxRowEntries = 18;
inline constexpr int kDockSideCount = 4;
inline constexpr int kMaxCoordinate = 16384;

// Where the bars are now.
DockPlan Capture(const QMainWindow& frame, const std::vector<CZControlBar*>& bars, QSize screen);
// Writes the plan under prefix (the dock sides, every bar and the summary).
void Save(IniFile& profile, std::string_view prefix, const DockPlan& plan);
// Reads a plan for the bars with the given ids. Ids the caller does not know, duplicates, rows
// beyond the limits and out-of-range numbers are dropped or clamped; a bar the profile does not
// place is left out of the plan (it stays where it is).
DockPlan Load(const IniFile& profile, std::string_view prefix, const std::vector<UINT>& knownIds);
// Puts the bars where the plan says, keeping floating bars inside screenArea, and then gives
// the docked bars their stored sizes, shared out along each row (NegotiateSpace).
void Apply(QMainWindow& frame, const std::vector<CZControlBar*>& bars, const DockPlan& plan,
           QRect screenArea);
// Gives the docked bars of each side their stored sizes, shared out along each row; a row
// whose bars' minimum lengths do not fit is split (the bars that do not fit go to a new row
// beside it, the docked bars are docked again). Floating bars are not touched. True when a row
// was split.
bool ApplySizes(QMainWindow& frame, const std::vector<CZControlBar*>& bars, const DockPlan& plan);
// The same for the bars where they are now (the frame's size changed).
void ApplySizes(QMainWindow& frame, const std::vector<CZControlBar*>& bars);
// Puts the bars where the plan says (sides, rows, floating places, shown or hidden), without
// sizes. Floating bars are kept inside screenArea; an empty one leaves their sizes and places
// as the plan and the bars have them.
void Place(QMainWindow& frame, const std::vector<CZControlBar*>& bars, const DockPlan& plan,
           QRect screenArea);

}  // namespace BarState
