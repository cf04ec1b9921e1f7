// The skin-button record and the readers of a pane's skin section ("TeacherTop",
// "StudentList", "TeacherToolBar" ...): rectangles, buttons, slider and banner keys. The
// values are scanned as the program always has (blank-separated fields, '_' in the last text
// standing for a blank) and, since the skin file is the user's to edit, coordinates are held
// to a sane range and texts to their buffer size.
#pragma once

#include <QRect>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/BaseTypes.h"

class IniFile;

// One skin button of a pane.
struct SKIN_BUTTON {
    QRect rect;  // pane client coordinates once loaded; empty = not (yet) placed
    UINT id = 0;
    int kind = 0;  // 1 = toggle (keeps a pressed state), anything else = push button
    BOOL pressed = FALSE;
    BOOL enabled = TRUE;
    int image = 0;  // read from the skin and kept; the face comes from the pane's pictures
};
inline constexpr int kSkinButtonToggle = 1;

// A button key as scanned: the record and its tool-tip text.
struct SkinButtonEntry {
    SKIN_BUTTON button;
    std::string tip;
};

// A rectangle key with a file name and a tip (MicRect, WaveRect) or a file name (Banner).
struct SkinRectFile {
    QRect rect;
    std::string file;
    std::string tip;
};

namespace skinsection {

inline constexpr std::size_t kMaxValueBytes = 1023;
inline constexpr std::size_t kMaxTextBytes = 255;  // a tip or file name
inline constexpr int kMaxCoordinate = 16384;
inline constexpr char kEmptyRect[] = "0 0 0 0";

// "left top right bottom" (missing trailing numbers are 0; a field that is not a number ends
// the scan) as a rectangle from (left, top) to (right, bottom), each number held to
// ±kMaxCoordinate. A rectangle whose right is not beyond its left (or bottom beyond its top)
// is empty.
QRect ParseRect(std::string_view value);
QRect ReadRect(const IniFile& ini, std::string_view section, std::string_view key,
               std::string_view def = kEmptyRect);
// "id left top right bottom kind image enabled tip"; fields that are not there keep the new
// record's values (all zero but enabled).
SkinButtonEntry ParseButton(std::string_view value);
// "left top right bottom file [tip]" with '_' in file and tip turned into blanks.
SkinRectFile ParseRectFile(std::string_view value);
// '_' → ' ', cut to kMaxTextBytes at a character boundary.
std::string UnderscoresToBlanks(std::string_view text);
// The value of key, cut to kMaxValueBytes.
std::string ReadValue(const IniFile& ini, std::string_view section, std::string_view key,
                      std::string_view def = {});

}  // namespace skinsection
