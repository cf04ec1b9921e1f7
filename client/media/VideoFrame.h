// The camera video messages.
//
// VIDEO_FRAME, peer command 2, header word 0x01040200 (class 0: handled on the receiving
// thread). Sent with a relay header of kind 3 to the caster's own group (own id << 8) through
// the server, or with a direct header straight to one viewer. Body, little endian:
//
//   0  u8   codec: 0 "H263 QCIF" (H.263+), 1 "MPEG4" (MS-MPEG4 v2), 5 JPEG
//   1  u16  width
//   3  u16  height
//   5  ...  picture data (codec 1: one sequence byte, min(n, 255), 0 = stream-header frame)
//
// VIDEO_VIEW_REQUEST, peer command 14 sub-code 1 (0x01340E01), relayed to one member, 13 bytes:
// u16 width, u16 height, u8 codec, u8 fps, u8 quality, u32 IPv4 as held (network order), u16
// listen port. Commands 14 (sub-codes 0, 2, 3), 8 (cast notices) and 15 (allow video) carry no
// body.
//
// The body (without header) is what a course recording stores as "VIDO" or "VID1".."VID8".
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "base/BaseTypes.h"
#include "protocol/ProtocolHeaders.h"

namespace video {

inline constexpr BYTE kVideoFrameCommand = 2;
inline constexpr BYTE kCastNoticeCommand = 8;
inline constexpr BYTE kViewCommand = 14;
inline constexpr BYTE kAllowVideoCommand = 15;

inline constexpr COMMAND_WORD kVideoFrameWord = 0x01040200;
inline constexpr COMMAND_WORD kViewRequestWord = 0x01340E01;  // please cast to me
inline constexpr COMMAND_WORD kViewStopWord = 0x01340E00;     // stop sending to me
inline constexpr COMMAND_WORD kViewRefusedWord = 0x01340E02;  // the request failed
inline constexpr COMMAND_WORD kViewBannedWord = 0x01340E03;   // viewing is banned
inline constexpr COMMAND_WORD kCastJoinedWord = 0x01340801;   // you now receive my class cast
inline constexpr COMMAND_WORD kCastEndedWord = 0x01340800;    // my class cast has ended
inline constexpr COMMAND_WORD kAllowVideoOnWord = 0x01240F01;
inline constexpr COMMAND_WORD kAllowVideoOffWord = 0x01240F00;
// A student's answer to an allow-video command that he could not follow.
inline constexpr COMMAND_WORD kAllowVideoFailedWord = 0x01340F02;
inline constexpr COMMAND_WORD kAllowVideoBannedWord = 0x01340F03;

enum Codec : BYTE { kCodecH263 = 0, kCodecMpeg4 = 1, kCodecJpeg = 5 };

inline constexpr std::size_t kFrameHeadSize = 5;
inline constexpr std::size_t kViewRequestSize = 13;
// Receiver bounds.
inline constexpr int kFirstBadCodec = 6;
inline constexpr int kMinWidth = 160;
inline constexpr int kMaxWidth = 640;
inline constexpr int kMinHeight = 90;
inline constexpr int kMaxHeight = 480;
inline constexpr std::size_t kMaxBodySize = 1024000;
// The sequence byte of codec 1 caps at this value; 0 marks the stream-header frame.
inline constexpr int kMaxSequence = 255;

// The picture sizes offered and cast.
struct FrameSize {
    int width;
    int height;
};
inline constexpr FrameSize kSizes[] = {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}};

// The caster's relay group: own id << 8.
constexpr DWORD CastGroupId(DWORD myId) {
    return myId << 8;
}

// A checked VIDEO_FRAME body; data points into the body it was read from.
struct VideoFrameView {
    int codec = 0;
    int width = 0;
    int height = 0;
    std::span<const BYTE> data;
};

// Reads a body under the receiver bounds: nullopt when shorter than the 5-byte head plus one
// data byte, longer than 1,024,000 bytes, with a codec of 6 or more, a width outside
// 160..640 or a height outside 90..480 (so a picture buffer never grows beyond 640 × 480).
std::optional<VideoFrameView> ParseVideoFrame(std::span<const BYTE> body);

// The 5-byte head of a body.
void AppendFrameHead(std::vector<BYTE>& out, int codec, int width, int height);

// A whole message: relay header of kind 3 to the caster's group (toGroup) or a direct header,
// then the head and the data. The header's size is returned in headerSize when given.
std::vector<BYTE> BuildVideoFrameMessage(bool toGroup, DWORD myId, int codec, int width, int height,
                                         std::span<const BYTE> data,
                                         std::size_t* headerSize = nullptr);

struct ViewRequest {
    int width = 0;
    int height = 0;
    int codec = 0;
    int fps = 0;
    int quality = 0;
    DWORD ip = 0;   // network byte order, as held; 0 behind a proxy
    WORD port = 0;  // the viewer's TCP listen port; 0 behind a proxy
};

std::vector<BYTE> BuildViewRequestBody(const ViewRequest& request);
// nullopt when the body is shorter than 13 bytes.
std::optional<ViewRequest> ParseViewRequest(std::span<const BYTE> body);

}  // namespace video
