// The frame's side of a received voice packet (peer command 3), without its windows: the gate
// of a private talk, playing each block through the voice window, the level of what was heard
// and the record type for the course recorder.
#pragma once

#include <array>
#include <functional>
#include <span>

#include "base/BaseTypes.h"
#include "media/VoicePacket.h"

class CVocWnd;

struct PeerVoiceResult {
    bool accepted = false;  // the body passed the receiver's bounds
    int blocksDecoded = 0;
    short level = 0;                              // level of the last decoded block (when one was)
    int channel = 0;                              // channel the voice window reported (0 = none)
    std::array<char, 4> tag{'V', 'O', 'I', 'C'};  // record type by that channel
};

// Whether a voice packet is played at all: while a private-talk tab is in front (partner not
// 0xFFFFFFFF) only the partner is heard, and not while his speaking flag (0x4) is set.
bool PeerVoiceAllowed(DWORD privatePartner, DWORD sender, DWORD senderFlags);

// Plays one voice packet body of sender on stream subCode >> 4: every block through
// CVocWnd::AddVoice, pausing 10 ms (sleepMs) after each even-numbered block of a packet of more
// than 3 blocks; then hands the checked body to tap with the record type ("VOI1".."VOI8" by the
// channel, else "VOIC"). A body outside the bounds is neither played nor recorded. Runs on the
// socket thread that delivered the packet.
PeerVoiceResult PlayPeerVoice(CVocWnd& voice, DWORD sender, BYTE subCode,
                              std::span<const BYTE> body, const VoiceRecordTap& tap = {},
                              const std::function<void(int ms)>& sleepMs = {});

// Milliseconds of queued voice for the video windows' pacing: bytes × 30 / 480.
constexpr DWORD VoiceQueueMs(DWORD queuedBytes) {
    return queuedBytes * 30 / 480;
}
