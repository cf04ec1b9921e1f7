// The voice's share of the main frame: the voice window that plays what others say, the
// microphone with the voice sender, the talk host on the hub, the own-video pane with its
// speaking and listening meters, the voice-cast button, the peer commands of voice (3 voice
// packet, 9 group talk of a member, 13 allow speaking) and the bottom pane's volume sliders.
//
// Threads: command 3 arrives on the socket thread that received it and touches only the voice
// window, the meters' levels and the recorder hook; the wave-in callback runs on the capture
// thread and touches only the sender and the speaking meter's level; everything else runs on
// the interface thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <span>

#include "app/FramePart.h"
#include "base/BaseTypes.h"
#include "media/EventSoundPlayer.h"
#include "media/MixerBackend.h"
#include "media/SoundDevice.h"
#include "media/SpeechCodec.h"
#include "panes/PaneMixer.h"

class CMainFrame;
class CZControlBarG;
class FrameBars;
class CVocWnd;
class CVoiceSender;
class CVoiceTalkWnd;
class CWaveRecord;
class FramePrivateVoice;
class PrivateAwareTalkHost;
class HubVoiceTalkHost;
class VoiceNetSender;
class QWidget;
struct PeerCommand;

// Where the voice gets its coders, sound card and mixer: the real ones, or fakes in tests.
struct VoiceDevices {
    SpeechCodecFactory codecs;
    SoundBackend sound;
    MixerFactory mixer;
    static VoiceDevices Real();
};

// The bottom pane's volume sliders on the sound card's mixer: the recording source lines
// and the playback line, their levels scaled to the panes' 0 .. 65535.
class VoicePaneMixer : public PaneMixer {
  public:
    explicit VoicePaneMixer(MixerFactory factory);
    int FindMicrophoneLine() override;
    std::vector<std::string> InputLineNames() override;
    std::unique_ptr<PaneVolumeLine> OpenInputLine(int index) override;
    std::unique_ptr<PaneVolumeLine> OpenWaveOut() override;
    int WaveOutLevel() override;

  private:
    MixerFactory factory_;
};

class FrameVoicePart : public FramePart {
  public:
    static constexpr int kPeerVoice = 3;
    static constexpr int kPeerGroupTalk = 9;
    static constexpr int kPeerAllowSpeaking = 13;
    // No private-talk tab is in front: every member is heard.
    static constexpr DWORD kNoPrivatePartner = 0xFFFFFFFF;

    explicit FrameVoicePart(CMainFrame& frame, VoiceDevices devices = VoiceDevices::Real());
    ~FrameVoicePart() override;
    FrameVoicePart(const FrameVoicePart&) = delete;
    FrameVoicePart& operator=(const FrameVoicePart&) = delete;

    void OnCreate() override;
    bool OnCommand(int id) override;
    void OnServerEvent(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;

    // The voice-cast command (button 32773): starts the own talk to the whole class or stops
    // it, after the checks of the class's speaking rules.
    void OnVoiceCast();
    // Ends the own talk without asking (class ended, speaking revoked, connection lost).
    void StopVoiceTalk();
    bool Speaking() const;

    // Socket thread: one voice packet of a member (command 3).
    void OnPeerVoice(const PeerCommand& command);
    // Capture thread: one recorded block (the wave-in callback).
    void OnWaveIn(UINT kind, UINT length, const BYTE* data);
    // [Format] ShowVolumn changed (interface thread): the socket threads read this copy,
    // never the data object.
    void SetShowVolume(bool show) { showVolume_.store(show); }

    // What tests look at.
    CVocWnd& Voice() { return *voc_; }
    CVoiceSender& Sender() { return *sender_; }
    QWidget* OwnVideoPane() const { return pane_; }
    CVoiceTalkWnd* SpeakingMeter() const { return speaking_.load(); }
    CVoiceTalkWnd* ListeningMeter() const { return listening_.load(); }
    PaneMixer* Mixer() const { return mixer_.get(); }
    FramePrivateVoice& PrivateVoice() { return *private_; }
    EventSoundPlayer* Sounds() const { return sounds_.get(); }
    // Where the sound card's mixer is opened (the volume controls open their own).
    const MixerFactory& MixerSource() const { return devices_.mixer; }

  private:
    void OnGroupTalk(BYTE subCode);
    void OnAllowSpeaking(BYTE subCode);
    void SetSpeaking(bool speaking);
    void Record(std::span<const char> tag, std::span<const BYTE> body);
    int OtherSpeakers() const;

    CMainFrame& frame_;
    VoiceDevices devices_;
    std::unique_ptr<CVocWnd> voc_;
    std::unique_ptr<CVoiceSender> sender_;
    std::unique_ptr<VoiceNetSender> net_;
    std::unique_ptr<CWaveRecord> wave_;
    std::unique_ptr<HubVoiceTalkHost> talkHost_;
    // The private talks; shared with the forum view, which may outlive this part.
    std::shared_ptr<FramePrivateVoice> private_;
    // The speaking meter's host: the talk host with the private talks in mind.
    std::unique_ptr<PrivateAwareTalkHost> meterHost_;
    std::unique_ptr<VoicePaneMixer> mixer_;
    // The event sounds (hand up, talk request, start of class) play here.
    std::unique_ptr<EventSoundPlayer> sounds_;
    QWidget* pane_ = nullptr;
    // Set once on the interface thread, read by the socket and capture threads.
    std::atomic<CVoiceTalkWnd*> speaking_{nullptr};
    std::atomic<CVoiceTalkWnd*> listening_{nullptr};
    // The frame's bars: the own-video bar's caption meter and the senders' video bars (their
    // level drawing may be called from any thread).
    std::atomic<CZControlBarG*> ownBar_{nullptr};
    std::atomic<FrameBars*> bars_{nullptr};
    // The listening meters show voice levels ([Format] ShowVolumn, copied on the interface
    // thread).
    std::atomic<bool> showVolume_{false};
    // The microphone's failure was told (it is told once).
    std::atomic<bool> microphoneFailureTold_{false};
    // Voice packets are played only between the voice window's creation and its destruction;
    // the socket threads hold it shared while they play, the close takes it whole.
    mutable std::shared_mutex playLock_;
    bool playing_ = false;
    // The audition dialog's meters while it shows: the microphone's level goes to the first,
    // the partner's voice level to the second (capture and socket threads read them under the
    // lock; the dialog clears them before its meters go).
    std::mutex auditionLock_;
    CVoiceTalkWnd* auditionOwn_ = nullptr;
    CVoiceTalkWnd* auditionOther_ = nullptr;
    DWORD auditionPartner_ = 0;
    // Test runs of the real program print the first voice heard from each member.
    bool reportHeard_ = false;
    std::set<DWORD> heard_;  // under auditionLock_
};
