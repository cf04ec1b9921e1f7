// MEDIA_SETTINGS: the media values a teacher sets on a student's computer (body of the remote
// media-settings command), 15 bytes, little endian, no padding:
//   0  u8   video codec style        7  u16  video bandwidth (kbit/s)
//   1  u16  video width              9  u8   voice codec style
//   3  u16  video height            10  u8   image compression style
//   5  u8   video quality           11  u8   image quality
//   6  u8   video frames per second 12  u8   image frames per second
//                                   13  u16  screen bandwidth (kbit/s)
//
// Values from the network are brought into the ranges the settings pages offer before they
// are stored (ClampMediaSettings).
#pragma once

#include <array>
#include <cstddef>

#include "base/BaseTypes.h"

class ByteReader;
class ByteWriter;

inline constexpr std::size_t kMediaSettingsWireSize = 15;

struct MEDIA_SETTINGS {
    BYTE videoCompressionStyle = 0;
    WORD videoWidth = 0;
    WORD videoHeight = 0;
    BYTE videoQuality = 0;
    BYTE videoFPS = 0;
    WORD videoBandWidth = 0;
    BYTE voiceCompressStyle = 0;
    BYTE imageCompressionStyle = 0;
    BYTE imageQuality = 0;
    BYTE imageFPS = 0;
    WORD scrBandWidth = 0;

    bool operator==(const MEDIA_SETTINGS&) const = default;
};

// Ranges of the settings pages.
inline constexpr int kVideoCodecCount = 2;   // H263 QCIF, MPEG4
inline constexpr int kVoiceCodecCount = 5;   // G723.1, G723 24k, G721, G723 40k, PCM
inline constexpr int kScreenCodecCount = 2;  // colour dither, definition dither
inline constexpr int kMinQualityPercent = 1;
inline constexpr int kMaxQualityPercent = 100;
inline constexpr int kMinFps = 1;
inline constexpr int kMaxVideoFps = 30;
inline constexpr int kMaxImageFps = 25;

// Reads 15 bytes; false (out unchanged, reader marked bad) when they are not all there.
bool ReadMediaSettings(ByteReader& reader, MEDIA_SETTINGS* out);
// The same from a message body of len bytes; bytes after the 15 are ignored.
bool ReadMediaSettings(const BYTE* data, std::size_t len, MEDIA_SETTINGS* out);
void WriteMediaSettings(ByteWriter& writer, const MEDIA_SETTINGS& settings);
std::array<BYTE, kMediaSettingsWireSize> MediaSettingsBytes(const MEDIA_SETTINGS& settings);

// The values as the settings pages would let a user pick them: codec styles within their
// lists (out of range → 0), the video size one of the offered sizes chosen by the width
// (160×120, 176×144, 320×240, 352×288, 640×480; any other width → 176×144), qualities 1 to 100,
// video 1 to 30 and image 1 to 25 frames per second, bandwidths one of the offered choices
// (0 = no limit, 64, 128, 256, 384, 512, 768, 1024, 2048 kbit/s; any other value → 0).
MEDIA_SETTINGS ClampMediaSettings(const MEDIA_SETTINGS& settings);

// The offered video size for a width, as the compression page selects it.
void OfferedVideoSize(int width, int* outWidth, int* outHeight);
// value when it is one of the offered bandwidth choices, else 0 (no limit).
int OfferedBandwidth(int kbps);
