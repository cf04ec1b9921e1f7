// The course recording file (.kvc): a flat run of time-stamped records and nothing else.
//
//   offset  size  field
//   0       4     marker "KVRM"
//   4       4     u32 milliseconds since the recording started
//   8       4     type: four ASCII letters in file order (in memory the little-endian u32)
//   12      4     u32 data length
//   16      n     data: a message body exactly as it travels after its direct or relay header
//
// The first record is LENR (u32 total duration); a regularly stopped recording ends with SCLK.
// Everything here is plain C++ so that the recorder, the recording player and the course
// player program share one definition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/BaseTypes.h"

namespace course {

// The in-memory form of a four-letter type: the bytes in file order read as little-endian.
constexpr DWORD MakeTag(const char (&letters)[5]) {
    return static_cast<DWORD>(static_cast<BYTE>(letters[0])) |
           (static_cast<DWORD>(static_cast<BYTE>(letters[1])) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(letters[2])) << 16) |
           (static_cast<DWORD>(static_cast<BYTE>(letters[3])) << 24);
}

inline constexpr DWORD kMarker = MakeTag("KVRM");
inline constexpr DWORD kTagLENR = MakeTag("LENR");
inline constexpr DWORD kTagSCLK = MakeTag("SCLK");
inline constexpr DWORD kTagTEXT = MakeTag("TEXT");
inline constexpr DWORD kTagEWBR = MakeTag("EWBR");
inline constexpr DWORD kTagVIDO = MakeTag("VIDO");
inline constexpr DWORD kTagVOIC = MakeTag("VOIC");
inline constexpr DWORD kTagSCRN = MakeTag("SCRN");
inline constexpr DWORD kTagWEBR = MakeTag("WEBR");
inline constexpr DWORD kTagMKEY = MakeTag("MKEY");
inline constexpr DWORD kTagSEWB = MakeTag("SEWB");
// Never stored: the end-of-file notice of the players.
inline constexpr DWORD kTagENDR = MakeTag("ENDR");

inline constexpr std::size_t kRecordHeaderSize = 16;
// A record's data never exceeds this: a larger length read from a file is damage, not a
// record (nothing the program records comes near it; the largest are whole screen frames).
inline constexpr DWORD kMaxRecordDataBytes = 32u << 20;

// Video and voice channels of the numbered video bars and voice channels.
inline constexpr int kFirstChannel = 1;
inline constexpr int kLastChannel = 8;

// VIDn for channel n = 1..8, VIDO otherwise.
DWORD VideoTag(int channel);
// VOIn for channel n = 1..8, VOIC otherwise.
DWORD VoiceTag(int channel);

// The four letters of a type (non-printing bytes as '?').
std::string TagText(DWORD type);

// Peer command under which a record type is played and cast; -1 for types that are not.
int TagToTrack(DWORD type);
// 0x10 × n for VIDn and VOIn (n = 1..8), 0 for every other type. Receivers take the stream
// number as the channel code shifted right by 4.
BYTE ChannelCode(DWORD type);

inline constexpr int kTrackText = 0;
inline constexpr int kTrackWhiteboard = 1;
inline constexpr int kTrackVideo = 2;
inline constexpr int kTrackVoice = 3;
inline constexpr int kTrackScreen = 5;
inline constexpr int kTrackWebPage = 6;
inline constexpr int kTrackCursor = 7;
inline constexpr int kTrackAnnotation = 28;

struct RecordHeader {
    DWORD time = 0;
    DWORD type = 0;
    DWORD length = 0;
};

// The 16 header bytes of one record.
void PutRecordHeader(BYTE out[kRecordHeaderSize], const RecordHeader& header);
// The header from 16 bytes; nullopt when they are short or the marker is not there.
std::optional<RecordHeader> ParseRecordHeader(std::span<const BYTE> bytes);
// One whole record (header and data).
std::vector<BYTE> BuildRecord(DWORD time, DWORD type, std::span<const BYTE> data);

// Cast course data: one replayed record relayed by the server to the whole class as the peer
// command of its track with its channel code as sub-code.
inline constexpr DWORD kCastRelayWord = 0x01230000;      // version 1, class 2, kind 3
inline constexpr DWORD kCastTarget = 0xFFFFFFFD;         // -3: the whole class
inline constexpr DWORD kCastInnerWordBase = 0x01140000;  // version 1, class 1, kind 4
inline constexpr std::size_t kRelayHeaderSize = 20;
std::vector<BYTE> BuildCastCourseData(int track, BYTE channel, DWORD ownUserId,
                                      std::span<const BYTE> data);

// Offset of the first record marker when both "LENR" and "KVRM" occur within the first 128
// bytes of a source (what the course player program asks of a file or URL), else nullopt.
inline constexpr std::size_t kStartProbeBytes = 128;
std::optional<std::size_t> LocateFirstRecord(std::span<const BYTE> firstBytes);

// The proposed name of a new recording: "<folder>record-NNNN.kvc" with at least four digits of
// the millisecond clock. folder ends with a separator.
std::string MakeRecordFileName(const std::string& folder, DWORD clockMs);

}  // namespace course
