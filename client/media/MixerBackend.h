// The sound card's mixer behind one small interface: the lines that can feed the recording
// (capture side) and the lines that play (playback side), their volumes and switches, and the
// change notifications. The real one is ALSA's simple mixer; tests give a fake. A system
// without a mixer gives no backend at all.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct MixerLineInfo {
    std::string name;
    bool hasVolume = false;
    bool volumeActive = true;  // a volume control flagged off counts as absent
    long minimum = 0;
    long maximum = 0;
    int channels = 1;
    bool isMicrophone = false;
};

class MixerBackend {
  public:
    enum class Side { Capture, Playback };
    using ChangeHandler = std::function<void(Side side, int index)>;

    virtual ~MixerBackend() = default;
    virtual int LineCount(Side side) const = 0;
    virtual MixerLineInfo Line(Side side, int index) const = 0;
    // The volume of the first channel.
    virtual bool GetVolume(Side side, int index, long* value) = 0;
    // The same volume on every channel.
    virtual bool SetVolume(Side side, int index, long value) = 0;
    // Capture: makes the line the recording source (its switch on, every other line's off).
    virtual bool SelectCaptureSource(int index) = 0;
    // Playback: unmutes (on) or mutes (off) the line.
    virtual bool SetPlaybackSwitch(int index, bool on) = 0;
    // The index of the line that plays the program's sound ("PCM", else "Master"), -1 if none.
    virtual int WaveOutLine() const = 0;

    // Notifications: descriptors to watch for reading, and the call that reads what arrived
    // and reports each changed line to the handler (on the caller's thread).
    virtual std::vector<int> PollDescriptors() = 0;
    virtual void HandleEvents() = 0;
    void SetChangeHandler(ChangeHandler handler) { handler_ = std::move(handler); }

  protected:
    void ReportChange(Side side, int index) {
        if (handler_) handler_(side, index);
    }

  private:
    ChangeHandler handler_;
};

// Opens a mixer; null when there is none.
using MixerFactory = std::function<std::unique_ptr<MixerBackend>()>;

// ALSA's simple mixer of a card ("default" unless named); null when the system has no mixer.
std::unique_ptr<MixerBackend> OpenAlsaMixer(const std::string& card = "default");
MixerFactory AlsaMixerFactory();
