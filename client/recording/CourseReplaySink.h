// Where the recording player hands the records it replays: the main frame in the client (each
// record as the peer command of its track from member 0), the main view in the course player
// program. Each kind of record has its own entry; by default all of them go to
// OnReplayedCommand, so an owner that dispatches peer commands overrides that one alone.
//
// Threads: video records (VIDO, VID1, VID2) and voice records (VOIC, VOI1 to VOI4; every
// channel when the player is told so) arrive on the playback thread, so that they keep their
// timing while the window thread is busy; every other record, and the end notice, arrive on the
// thread the player lives on (the user-interface thread). Calls on the playback thread must not
// wait for the user-interface thread. OnPlaybackPosition, VoiceQueuedBytes also run on the playback
// thread.
#pragma once

#include <cstdint>
#include <span>

#include "base/BaseTypes.h"

struct ReplayedCommand {
    DWORD type = 0;              // the record type (course::MakeTag)
    int track = -1;              // the peer command it plays as (course::TagToTrack)
    BYTE channel = 0;            // the sub-code: 0x10 × n for VIDn / VOIn
    DWORD senderId = 0;          // 0: replayed from a course recording on this computer
    DWORD time = 0;              // ms since the recording started
    std::span<const BYTE> data;  // the message body, valid during the call only
};

class CourseReplaySink {
  public:
    virtual ~CourseReplaySink() = default;

    virtual void OnReplayedCommand(const ReplayedCommand& command) { (void)command; }
    // TEXT: a chat line → the discussion.
    virtual void OnChatLine(const ReplayedCommand& c) { OnReplayedCommand(c); }
    // EWBR: a whiteboard record → the whiteboard.
    virtual void OnWhiteboardRecord(const ReplayedCommand& c) { OnReplayedCommand(c); }
    // VIDO, VID1..VID8: a video frame → the video bar of stream channel >> 4.
    virtual void OnVideoFrame(const ReplayedCommand& c) { OnReplayedCommand(c); }
    // VOIC, VOI1..VOI8: a voice packet → the voice channel of stream channel >> 4.
    virtual void OnVoicePacket(const ReplayedCommand& c) { OnReplayedCommand(c); }
    // SCRN: a screen frame → the screen window.
    virtual void OnScreenFrame(const ReplayedCommand& c) { OnReplayedCommand(c); }
    // WEBR: a page change → the courseware browser (never cast to the class).
    virtual void OnWebPage(const ReplayedCommand& c) { OnReplayedCommand(c); }
    // MKEY: the screen-broadcast cursor → the screen window.
    virtual void OnCursor(const ReplayedCommand& c) { OnReplayedCommand(c); }
    // SEWB: a screen annotation command → the screen window's annotation.
    virtual void OnAnnotation(const ReplayedCommand& c) { OnReplayedCommand(c); }

    // The end of the file was reached (and play-loop is off): the owner stops the player.
    virtual void OnPlaybackEnd() {}
    // Every tenth record: the byte position reached in a file of length bytes.
    virtual void OnPlaybackPosition(std::uint64_t position, std::uint64_t length) {
        (void)position;
        (void)length;
    }
    // The most recorded voice (bytes) still queued on any playing voice channel; paces voice.
    virtual int VoiceQueuedBytes() { return 0; }
    // After a stop: the voice window lets its playing channels start afresh.
    virtual void ResetVoiceChannels() {}
};
