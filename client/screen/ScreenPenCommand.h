// The screen annotation command: what the caster's overlay sends to the viewers (peer
// command 28) and what a course recording keeps (SEWB). Little-endian, no alignment. A
// one-byte command is a board operation; a drawing command is 73 bytes of settings (tool,
// pen style, pen width, pen and second colour, the 60-byte font, text-background flag,
// reserved) and a body: freehand and eraser carry u32 count and count points, the other
// tools u8 n, n points and a zero-terminated text.
//
// The reader checks every command whole against its length and rejects what a sender of
// ours never writes; no Qt here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/BaseTypes.h"

namespace screenpen {

// Board operations (one byte).
inline constexpr BYTE kOpClear = 19;
inline constexpr BYTE kOpBlackBoard = 21;
inline constexpr BYTE kOpWhiteBoard = 22;
inline constexpr BYTE kOpOpened = 25;
inline constexpr BYTE kOpClosed = 26;

// Tools (byte 0 of a drawing command).
inline constexpr int kToolPencil = 3;
inline constexpr int kToolLine = 5;
inline constexpr int kToolRect = 6;
inline constexpr int kToolRoundRect = 7;
inline constexpr int kToolEllipse = 8;
inline constexpr int kToolFilledRect = 9;
inline constexpr int kToolFilledRoundRect = 10;
inline constexpr int kToolFilledEllipse = 11;
inline constexpr int kToolEraser = 12;
inline constexpr int kToolFiller = 13;
inline constexpr int kToolArrow = 14;
inline constexpr int kToolText = 15;

inline constexpr int kHeaderBytes = 73;
inline constexpr int kFreehandMinBytes = 77;  // header + u32 count
inline constexpr int kShapeBytes = 91;        // header + n + two points + empty text
inline constexpr int kFreehandFlushPoints = 100;
inline constexpr int kFaceBytes = 32;
inline constexpr int kFontBytes = 60;

bool IsBoardOp(BYTE op);
bool IsTool(int tool);
bool IsFreehandTool(int tool);

// The 60-byte font description, field by field.
struct PenFont {
    std::int32_t height = -14;
    std::int32_t width = 0;
    std::int32_t escapement = 0;
    std::int32_t orientation = 0;
    std::int32_t weight = 100;
    BYTE italic = 0;
    BYTE underline = 0;
    BYTE strikeOut = 0;
    BYTE charSet = 1;
    BYTE outPrecision = 5;
    BYTE clipPrecision = 0;
    BYTE quality = 0;
    BYTE pitchAndFamily = 0;
    std::string face = "Times New Roman";  // at most 32 bytes on the wire
    bool operator==(const PenFont&) const = default;
};

struct PenSettings {
    BYTE tool = kToolPencil;
    BYTE style = 0;  // 0 solid, 1 dash
    BYTE width = 2;
    DWORD pen = 0x0000FF;     // COLORREF 0x00BBGGRR
    DWORD second = 0xFFFFFF;  // background of opaque text
    PenFont font;
    BYTE textBackground = 1;  // 1 transparent, 0 opaque
    BYTE reserved = 0;
    bool operator==(const PenSettings&) const = default;
};

struct PenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PenPoint&) const = default;
};

struct PenCommand {
    BYTE op = 0;  // a board operation, or 0 for a drawing command
    PenSettings settings;
    std::vector<PenPoint> points;
    std::string text;
};

std::vector<BYTE> EncodeBoardOp(BYTE op);
// The 73 bytes of settings.
std::vector<BYTE> EncodeHeader(const PenSettings& s);
std::vector<BYTE> EncodeFreehand(const PenSettings& s, std::span<const PenPoint> points);
std::vector<BYTE> EncodeShape(const PenSettings& s, PenPoint start, PenPoint end);
std::vector<BYTE> EncodeText(const PenSettings& s, PenPoint topLeft, PenPoint bottomRight,
                             std::string_view text);

// The command, or nothing when it is not whole, names no known tool or operation, or carries
// fewer than two points for a shape (a freehand command may have none).
std::optional<PenCommand> ParsePenCommand(std::span<const BYTE> bytes);

}  // namespace screenpen
