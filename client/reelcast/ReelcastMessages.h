// The media broadcast's messages: the control ops and the stream pieces (peer command 19),
// the broadcast notices (peer command 18), each behind a relay header to the class. Ops and
// piece types share the body's first byte, so one parser takes both.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "base/BaseTypes.h"

namespace reelcast {

inline constexpr BYTE kPeerNotice = 18;
inline constexpr BYTE kPeerStream = 19;
inline constexpr DWORD kWordControl = 0x01341300;  // class 3, main link
inline constexpr DWORD kWordData = 0x01141300;     // class 1, UDP through the server
inline constexpr DWORD kWordClosed = 0x01341200;   // no body
inline constexpr DWORD kWordOpened = 0x01341201;   // u32 0
// The whole class: nothing narrower is ever set for the stream.
inline constexpr DWORD kTarget = 0xFFFFFFFD;

enum Op : BYTE { kOpPlay = 1, kOpPause = 2, kOpStop = 3, kOpSeek = 4 };
enum PieceType : BYTE { kTypeHead = 5, kTypeData = 6 };

inline constexpr int kControlBodySize = 5;
inline constexpr int kHeadPieceFixed = 23;
inline constexpr int kDataPieceFixed = 9;
inline constexpr int kExtensionBytes = 5;

// The head every stream starts with, and what a receiver must hold before it plays.
inline constexpr int kHeadSize = 0x18000;
// File types: 0 MPEG program stream, 1 Video CD track, 2 MP3.
inline constexpr BYTE kFileMpeg = 0;
inline constexpr BYTE kFileVcd = 1;
inline constexpr BYTE kFileMp3 = 2;

struct StreamPacket {
    enum class Kind { kControl, kHead, kData };
    Kind kind = Kind::kControl;
    BYTE op = 0;       // control
    DWORD arg = 0;     // control
    DWORD offset = 0;  // head: offset in the head; data: logical file position
    BYTE fileType = 0;
    DWORD length = 0;             // head: logical file length
    DWORD position = 0;           // head: the sender's position
    std::span<const BYTE> bytes;  // head or data bytes (a view into the body)
};

// The body as one of the three; nullopt for what is short, names an unknown op, type or file
// type, or claims more bytes than it carries.
std::optional<StreamPacket> ParseStreamPacket(std::span<const BYTE> body);

// Whole messages, relay header included, from sender id me.
std::vector<BYTE> BuildControl(DWORD me, BYTE op, DWORD arg);
std::vector<BYTE> BuildHeadPiece(DWORD me, DWORD offset, BYTE fileType, DWORD length,
                                 DWORD position, const BYTE (&extension)[kExtensionBytes],
                                 std::span<const BYTE> bytes);
std::vector<BYTE> BuildDataPiece(DWORD me, DWORD offset, std::span<const BYTE> bytes);
std::vector<BYTE> BuildClosed(DWORD me);
std::vector<BYTE> BuildOpened(DWORD me);

}  // namespace reelcast
