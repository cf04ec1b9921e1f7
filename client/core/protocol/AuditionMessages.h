// The bodies of the audition messages between a teacher and the student he listens to (peer
// command 33, relayed to the other party): the sound setup each side sends when its dialog
// opens, the teacher's remote setting of codec and recording device, and a text line.
//
//   sub 0  u8 voice codec, u8 recording device (0 = default), u8 n,
//          n x {u16 length, name bytes, no terminator}: "Default device", then the wave-in
//          devices in order
//   sub 1  none: the audition is over (to the student) / the student is busy (to the teacher)
//   sub 2  none: open the playback volume control      sub 3  none: the recording one
//   sub 4  u8 voice codec (0..4), u8 recording device (0 = default, n = device n - 1)
//   sub 5  "name: text\r\n" and its zero byte
//
// The readers take hostile input: every entry must lie inside the body, a name is cut to
// kMaxNameBytes, a text line must hold its zero and is cut to kMaxLineChars characters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/BaseTypes.h"

namespace audition {

inline constexpr BYTE kPeerCommand = 33;
inline constexpr BYTE kSubStart = 0;
inline constexpr BYTE kSubEnd = 1;
inline constexpr BYTE kSubPlayVolume = 2;
inline constexpr BYTE kSubRecordVolume = 3;
inline constexpr BYTE kSubRemoteSet = 4;
inline constexpr BYTE kSubText = 5;
inline constexpr BYTE kLastSub = 5;

// The voice codecs a member can be set to (G.723.1 6.4k, G.723 24k, G.721 32k, G.723 40k, PCM).
inline constexpr int kCodecCount = 5;
// A list of this many names or more is not shown.
inline constexpr int kMaxShownDevices = 10;
inline constexpr std::size_t kMaxNameBytes = 1023;
// The typed text of one line, and a whole received line (name, ": ", text, "\r\n").
inline constexpr int kMaxTextChars = 200;
inline constexpr int kMaxLineChars = 300;

struct Setup {
    BYTE codec = 0;
    BYTE device = 0;
    // Empty when the sender listed kMaxShownDevices names or more.
    std::vector<std::string> names;
    int listed = 0;  // how many names the sender listed
};

std::vector<BYTE> BuildSetup(BYTE codec, BYTE device, const std::vector<std::string>& names);
// Nothing when the body is short or an entry runs past its end.
std::optional<Setup> ParseSetup(const BYTE* body, int length);

struct RemoteSet {
    BYTE codec = 0;
    BYTE device = 0;
};
std::vector<BYTE> BuildRemoteSet(BYTE codec, BYTE device);
// Nothing when short or the codec is not one of kCodecCount.
std::optional<RemoteSet> ParseRemoteSet(const BYTE* body, int length);

// The line as sent: "name: text\r\n" with the text trimmed and cut to kMaxTextChars
// characters, then its zero byte. Empty when the trimmed text is empty.
std::string FormatLine(const std::string& name, const std::string& typed);
std::vector<BYTE> BuildText(const std::string& line);
// The line up to its zero (nothing without one), cut to kMaxLineChars characters.
std::optional<std::string> ParseText(const BYTE* body, int length);

}  // namespace audition
