// What the main view needs of the video windows and the sound level window (the video bar
// dialogs the frame hosts): the view routes video frames and voice levels here, on whatever
// thread the record came on.
#pragma once

#include <span>

#include "base/BaseTypes.h"

class PlayerVideoOutput {
  public:
    virtual ~PlayerVideoOutput() = default;
    // One video frame body for channel 0..8 (0: the main video window). Any thread.
    virtual void ShowVideoFrame(int channel, std::span<const BYTE> frame, DWORD senderId) = 0;
    // Whether channel's window shows full screen now. Any thread.
    virtual bool VideoFullScreen(int channel) const = 0;
    // Every video window leaves full screen. Interface thread.
    virtual void LeaveVideoFullScreen() = 0;
    // Every video window is reset (a seek, a new source). Interface thread.
    virtual void ResetVideoWindows() = 0;
    // The level (0..32767) of the sound just decoded; any thread. Clear: interface thread.
    virtual void ShowSoundLevel(int level) = 0;
    virtual void ClearSoundLevel() = 0;
};
