// The 60-byte font description carried in text-box records, and how it becomes a QFont.
#pragma once

#include <QFont>
#include <cstdint>

#include "base/BaseTypes.h"

class ByteReader;
class ByteWriter;

inline constexpr int LF_FACESIZE = 32;
inline constexpr int kLogFontBytes = 60;

struct LOGFONTA {
    std::int32_t lfHeight = 0;
    std::int32_t lfWidth = 0;
    std::int32_t lfEscapement = 0;
    std::int32_t lfOrientation = 0;
    std::int32_t lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};
};
static_assert(sizeof(LOGFONTA) == kLogFontBytes);

// The whiteboard's default text font: 14 pixels, "Times New Roman".
LOGFONTA DefaultWhiteboardFont();

// Reads the 60 bytes; false (font untouched) when they are not all there or the face name has
// no terminator inside its field.
bool ReadLogFont(ByteReader& in, LOGFONTA* font);
void WriteLogFont(ByteWriter& out, const LOGFONTA& font);

// The font the description asks for: pixel size |height| (0 gives the default 12 pixels),
// weight on the same 100-900 scale (0 = normal), italic, underline, strike-out, face.
QFont FontFromLogFont(const LOGFONTA& font);
