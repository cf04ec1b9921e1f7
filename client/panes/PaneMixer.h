// What the panes' volume sliders need of the sound mixer: a level per line (0 .. 65535),
// the recording source line, and word of levels changed elsewhere. The voice subsystem
// provides the real mixer; a pane given none shows its sliders as absent (disabled).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class PaneVolumeLine {
  public:
    virtual ~PaneVolumeLine() = default;
    // True when the line exists and its level can be read and set.
    virtual bool IsLineReady() = 0;
    virtual int GetLevel() = 0;
    virtual bool SetLevel(int level) = 0;
    // Unmutes the line and, for a recording line, makes it the recording source.
    virtual void EnableLine() = 0;
    virtual void DisableLine() = 0;
    // Called (on the user-interface thread) when the level is changed elsewhere; an empty
    // function stops the calls.
    virtual void SetChangeCallback(std::function<void(int level)> callback) = 0;
};

class PaneMixer {
  public:
    virtual ~PaneMixer() = default;
    // Index of the last microphone source line of the recording mixer, -1 when none.
    virtual int FindMicrophoneLine() = 0;
    // A control of recording source line index (-1: none; the control is then not ready).
    virtual std::unique_ptr<PaneVolumeLine> OpenInputLine(int index) = 0;
    // A control of the playback (wave-out) line.
    virtual std::unique_ptr<PaneVolumeLine> OpenWaveOut() = 0;
    // The playback volume now, 0 .. 65535, for the speaker slider's first position.
    virtual int WaveOutLevel() = 0;
    // The names of the recording source lines, in line order (for the microphone menu).
    virtual std::vector<std::string> InputLineNames() { return {}; }
};
