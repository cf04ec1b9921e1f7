// The screen broadcast's messages: the frame (peer command 5), the sender's pointer (7), the
// viewer's input sent back to the caster (21) and the cast start/stop notice (10), as bytes
// on the wire, and their bounds-checked readers.
//
//   SCREEN_FRAME body:  u8 style (0 compressed blocks, 1 JPEG), 40-byte bitmap info header
//                       (biWidth, biHeight = the cast area), 4 × P palette bytes when
//                       biBitCount is not 24, u8 n (1..32), n × {u16 x, y, w, h, u32 L, L bytes}
//   SCREEN_CURSOR body: u8 0, 28-byte window message (0x0200, lParam x | y << 16)
//   REMOTE_INPUT body:  u8 kind (0 mouse, 1 keyboard), 28-byte window message
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "base/BaseTypes.h"
#include "protocol/ProtocolHeaders.h"
#include "shell/DibFormat.h"

namespace screen {

inline constexpr BYTE kPeerFrame = 5;
inline constexpr BYTE kPeerCursor = 7;
inline constexpr BYTE kPeerCastNotice = 10;
inline constexpr BYTE kPeerRemoteInput = 21;
inline constexpr BYTE kPeerAnnotation = 28;

inline constexpr COMMAND_WORD kFrameWord = 0x01040500;
inline constexpr COMMAND_WORD kCursorWord = 0x01040700;
inline constexpr COMMAND_WORD kRemoteInputWord = 0x01341500;
inline constexpr COMMAND_WORD kCastStartWord = 0x01340A01;
inline constexpr COMMAND_WORD kCastStopWord = 0x01340A00;
inline constexpr COMMAND_WORD kAnnotationWord = 0x01141C00;

inline constexpr BYTE kStyleCompressed = 0;
inline constexpr BYTE kStyleJpeg = 1;
inline constexpr int kMaxBlocks = 32;
// The largest cast area a reader takes: per side, and in pixels (4096 x 4096, two 4K screens
// side by side). A viewer's back buffer is as large as the area, so this bounds it.
inline constexpr int kMaxAreaSide = 8192;
inline constexpr long long kMaxAreaPixels = 4096LL * 4096;
// The pixels a frame's blocks may cover together, in areas: the caster's merged blocks may
// overlap a little, a frame never needs to redraw its area twice.
inline constexpr int kMaxFrameCover = 2;
inline constexpr int kMaxPaletteEntries = 256;
inline constexpr std::size_t kBlockHeadBytes = 12;
inline constexpr std::size_t kMsgBytes = 28;
inline constexpr std::size_t kInputBodyBytes = 1 + kMsgBytes;

// Record types of a course recording.
inline constexpr DWORD kRecordFrame = 0x4E524353;       // "SCRN"
inline constexpr DWORD kRecordCursor = 0x59454B4D;      // "MKEY"
inline constexpr DWORD kRecordAnnotation = 0x42574553;  // "SEWB"

// Window message numbers carried in cursor and input bodies.
inline constexpr DWORD kWmKeyDown = 0x0100;
inline constexpr DWORD kWmKeyUp = 0x0101;
inline constexpr DWORD kWmDeadChar = 0x0103;
inline constexpr DWORD kWmSysKeyDown = 0x0104;
inline constexpr DWORD kWmSysKeyUp = 0x0105;
inline constexpr DWORD kWmMouseMove = 0x0200;
inline constexpr DWORD kWmLButtonDown = 0x0201;
inline constexpr DWORD kWmLButtonUp = 0x0202;
inline constexpr DWORD kWmLButtonDblClk = 0x0203;
inline constexpr DWORD kWmRButtonDown = 0x0204;
inline constexpr DWORD kWmRButtonUp = 0x0205;
inline constexpr DWORD kWmRButtonDblClk = 0x0206;
inline constexpr DWORD kWmMButtonDown = 0x0207;
inline constexpr DWORD kWmMButtonUp = 0x0208;
inline constexpr DWORD kWmMButtonDblClk = 0x0209;

inline constexpr BYTE kInputMouse = 0;
inline constexpr BYTE kInputKey = 1;

// The 28-byte window message of the cursor and input bodies.
struct WireMsg {
    DWORD window = 0;
    DWORD message = 0;
    DWORD wParam = 0;
    DWORD lParam = 0;
    DWORD time = 0;
    int pointX = 0;
    int pointY = 0;
};

constexpr DWORD MakeLParam(int x, int y) {
    return (static_cast<DWORD>(x) & 0xFFFF) | (static_cast<DWORD>(y) << 16);
}
constexpr int LParamX(DWORD lParam) {
    return static_cast<int>(lParam & 0xFFFF);
}
constexpr int LParamY(DWORD lParam) {
    return static_cast<int>(lParam >> 16);
}
constexpr bool IsMouseMessage(DWORD message) {
    return message >= kWmMouseMove && message <= kWmMButtonDblClk;
}

// A kind byte and a message (cursor: kind 0 and WM_MOUSEMOVE).
struct InputBody {
    BYTE kind = 0;
    WireMsg msg;
};

std::vector<BYTE> BuildInputBody(BYTE kind, const WireMsg& msg);
// Bodies shorter than 29 bytes are dropped.
std::optional<InputBody> ParseInputBody(std::span<const BYTE> body);
// The cursor body of a pointer position in the cast area.
std::vector<BYTE> BuildCursorBody(int x, int y);

// One block of a frame as read: inside the area, its data inside the body.
struct FrameBlock {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::span<const BYTE> data;
};

// A frame's parts after every check (area, depth, palette, count, block places and lengths).
struct FrameView {
    BYTE style = 0;
    BITMAPINFOHEADER header{};
    std::span<const BYTE> palette;  // 4 bytes per entry
    std::vector<FrameBlock> blocks;
    int Width() const { return header.biWidth; }
    int Height() const { return header.biHeight; }
};

// The frame, or nothing when any part of it is out of bounds or of a kind not taken.
std::optional<FrameView> ParseScreenFrame(std::span<const BYTE> body);
// Whether a cast area of width x height is taken: 1..kMaxAreaSide a side, at most
// kMaxAreaPixels.
bool AreaTaken(int width, int height);
// The cast area of a frame's header (biWidth, biHeight), checked with AreaTaken.
std::optional<std::pair<int, int>> GetScreenFrameSize(std::span<const BYTE> body);
// Palette entries that follow the header on the wire: the header's colour count below 24
// bits (at most 256), none otherwise.
int WirePaletteCount(const BITMAPINFOHEADER& header);
// The offset of the block count byte in a frame body, 0 when the body is too short.
std::size_t BlockCountOffset(std::span<const BYTE> body);

// Cuts one frame message (header of headerBytes, then the body) into messages of one block
// each: the same header, style, bitmap header and palette, count 1, one block. Empty when the
// message is not a frame.
std::vector<std::vector<BYTE>> SplitBlockByBlock(std::span<const BYTE> message,
                                                 std::size_t headerBytes);

}  // namespace screen
